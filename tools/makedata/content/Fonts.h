#pragma once
#include <cstdint>
#include <vector>

#include "writers/BftWriter.h"

// The characters both fonts draw (lower case shares the capitals' glyphs).
constexpr const char* FontCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.,:-'/&";
constexpr int32_t TitleFontHeight = 24;  // "save.bft"
constexpr int32_t StartFontHeight = 14;  // "obuk.bft"

std::vector<BftGlyph> MakeTitleFontGlyphs();
std::vector<BftGlyph> MakeStartFontGlyphs();
