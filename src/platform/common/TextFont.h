#pragma once
#include <cstdint>

// The 8 x 8 glyphs of the text screen's 256 character codes (code page 437) and the
// rendering of a whole 80 x 50 screen of cells into pixels.

constexpr int32_t TextPixelWidth = 640;
constexpr int32_t TextPixelHeight = 400;

// Eight rows of the glyph of `code`, top row first, bit 7 the leftmost pixel.
const uint8_t* TextGlyph(uint8_t code);

// Renders 8,000 bytes of cells into 640 x 400 pixels 0xRRGGBB with the 16-colour
// text palette. Attribute bit 7 blinks: while `blinkOn` is false, blinking
// characters show only their background.
void RenderTextScreen(const uint8_t* cells, bool blinkOn, uint32_t* pixels);
