#pragma once
#include <xmp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "music/Music.h"

// Puts a module's bytes into the player the way the kit plays them: recognised by its
// first bytes, an XM's sync values taken out (into `syncs`), loaded, and anything the
// player would not survive while playing made harmless. False with the reason in
// `error` (naming the module `fileName`) when the bytes are no module the player can
// take; nothing stays loaded then.
bool LoadModuleBytes(xmp_context context, std::vector<uint8_t>& bytes, const char* fileName,
                     std::vector<XmSyncPoint>& syncs, std::string& error);
