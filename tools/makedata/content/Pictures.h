#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/Art.h"

// The show's pictures, each made for its part. A picture is 0xRRGGBB pixels;
// AddPictures encodes them as 24-bit PCX.
struct Picture {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

std::vector<Picture> MakePictures();

// Pixels of an image whose see-through part (mask below 0.5) is the colour key
// `key`; the opaque pixels are nudged so that none of them reads as the key once
// the show reduces them to RGB565 (white 0xFFFF, black 0, magenta 0xF81F).
enum class Key { White, Black, Magenta };
std::vector<uint32_t> KeyedPixels(const Image& image, const Field& mask, Key key);

// The families, one file each.
Picture MakeLoadingPicture();   // "load1.pcx"
Picture MakeQuitPicture();      // "exit.pcx"
Picture MakeStillPicture();     // "quil000.pcx"
Picture MakeWaterBackground();  // "wback.pcx"
Picture MakeRootPicture(int32_t which);       // "root1.pcx", "root2.pcx"
Picture MakeCreditPicture(int32_t which);     // "ocode.pcx", "o3d.pcx", "ogfx.pcx", "omusic.pcx"
Picture MakeTunnelWall();                     // "mess.pcx"
Picture MakeIonPicture(int32_t which);        // "ion1.pcx" .. "ion6.pcx"
Picture MakeGosPicture(int32_t which);        // "gos1.pcx" .. "gos3.pcx"
Picture MakeEyePicture();                     // "eye.pcx"
Picture MakeEnvironmentMap();                 // "obsenv02.pcx"
Picture MakeLensPicture();                    // "slem256.pcx"
Picture MakeBigFontPicture();                 // "font.pcx"
Picture MakeTexturePicture(int32_t which);    // "text1.pcx" .. "text4.pcx"

// The letters of the big font, in glyph order.
constexpr const char* BigFontLetters = "!? ABCDEFGHIJKLMNOPQRSTUVWXYZ";
