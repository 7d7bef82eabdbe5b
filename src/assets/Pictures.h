#pragma once
#include <cstdint>

// The picture buffers that start-up fills and the parts read. All RGB565 unless noted;
// sizes in pixels.

constexpr int32_t QuitOverlayWidth = 150;
constexpr int32_t QuitOverlayHeight = 22;
constexpr int32_t FrameWidth = 320;
constexpr int32_t FramePixels = 64000;
constexpr int32_t TexturePixels = 65536;        // 256 x 256
constexpr int32_t IonTexturePixels = 32768;     // 256 x 128
constexpr int32_t FontPicturePixels = 41920;    // rows of 320
constexpr int32_t CodeCreditWidth = 226, CodeCreditHeight = 69;
constexpr int32_t ThreeDCreditWidth = 306, ThreeDCreditHeight = 81;
constexpr int32_t GfxCreditWidth = 178, GfxCreditHeight = 85;
constexpr int32_t MusicCreditWidth = 274, MusicCreditHeight = 71;

extern uint16_t* Slem256Picture;   // "slem256.pcx", 256 x 256 (greetings)
extern uint16_t* Root1Picture;     // "root1.pcx", 256 x 256 (rotozoomer; it frees it)
extern uint16_t* Root2Picture;     // "root2.pcx", 256 x 256 (rotozoomer; it frees it)
extern uint16_t* MessPicture;      // "mess.pcx", room for 65,536 (fog tunnel)
extern uint16_t* GosFrame1;        // 320 x 200, "gos1.pcx" at (202, 0), 0xFFFF elsewhere
extern uint16_t* GosFrame2;        // 320 x 200, "gos2.pcx" at (0, 0)
extern uint16_t* GosFrame3;        // 320 x 200, "gos3.pcx" at (0, 0)
extern uint32_t* IonTexture1;      // "ion1.pcx" .. "ion6.pcx", 256 x 128 ARGB8888
extern uint32_t* IonTexture2;
extern uint32_t* IonTexture3;
extern uint32_t* IonTexture4;
extern uint32_t* IonTexture5;
extern uint32_t* IonTexture6;
extern uint16_t* EyePicture;       // "eye.pcx", room for 65,536 (ball tunnel)
extern uint16_t* EnvPicture;       // "obsenv02.pcx", room for 65,536 (environment map)
extern uint16_t* CodeCredit;       // "ocode.pcx", 226 x 69
extern uint16_t* ThreeDCredit;     // "o3d.pcx", 306 x 81
extern uint16_t* GfxCredit;        // "ogfx.pcx", 178 x 85
extern uint16_t* MusicCredit;      // "omusic.pcx", 274 x 71
extern uint16_t* FontPicture;      // "font.pcx", room for 41,920 (greetings' big font)

void LoadPictureSets();
void LoadFontPicture();
// Frees Root1Picture and Root2Picture (the rotozoomer calls it when it ends).
void FreeRootPictures();
// Free every buffer of LoadPictureSets (all pointers become null) and FontPicture;
// the show never does, tests and benchmarks that load again do.
void FreePictureSets();
void FreeFontPicture();
