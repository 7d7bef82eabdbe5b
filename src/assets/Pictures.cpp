/*
 * Fills the picture buffers from the archive's PCX files and frees them again. LoadPictureSets
 * allocates the global buffers and two kinds of temporaries: the gos pictures are decoded into
 * their own temporaries and copied into 320-pixel-wide frames, the ion pictures go one after
 * another through a shared work buffer and are widened to 32-bit pixels, and the others are
 * decoded straight into place. The font has a load and free pair of its own. A load overwrites the
 * global pointers without looking at them, so a repeated load needs the matching free before it.
 */
#include "assets/Pictures.h"

#include <cstdlib>

#include "assets/Pcx.h"

uint16_t* Slem256Picture = nullptr;
uint16_t* Root1Picture = nullptr;
uint16_t* Root2Picture = nullptr;
uint16_t* MessPicture = nullptr;
uint16_t* GosFrame1 = nullptr;
uint16_t* GosFrame2 = nullptr;
uint16_t* GosFrame3 = nullptr;
uint32_t* IonTexture1 = nullptr;
uint32_t* IonTexture2 = nullptr;
uint32_t* IonTexture3 = nullptr;
uint32_t* IonTexture4 = nullptr;
uint32_t* IonTexture5 = nullptr;
uint32_t* IonTexture6 = nullptr;
uint16_t* EyePicture = nullptr;
uint16_t* EnvPicture = nullptr;
uint16_t* CodeCredit = nullptr;
uint16_t* ThreeDCredit = nullptr;
uint16_t* GfxCredit = nullptr;
uint16_t* MusicCredit = nullptr;
uint16_t* FontPicture = nullptr;

namespace {

// Buffers start zeroed, so that a picture smaller than its buffer, or missing,
// leaves the same (black) pixels on every run.
template <typename Pixel>
Pixel* AllocPixels(int32_t count) {
  // The count is in pixels, not bytes: 32,768 ion pixels of 4 bytes each come to 131,072 bytes.
  // Memory from calloc has to go back through std::free, as Release does it.
  return static_cast<Pixel*>(std::calloc(static_cast<size_t>(count), sizeof(Pixel)));
}

// Takes the pointer by reference so that the global itself becomes null. Since std::free accepts
// null, releasing a buffer a second time does nothing.
void Release(uint16_t*& pixels) {
  std::free(pixels);
  pixels = nullptr;
}

void Release(uint32_t*& pixels) {
  std::free(pixels);
  pixels = nullptr;
}

// Copies a picture of width x height, rows of its own width, into a 320-pixel-wide
// frame with its top-left corner at the given column and row 0.
void CopyIntoFrame(const uint16_t* picture, int32_t width, int32_t height, uint16_t* frame, int32_t column) {
  for (int32_t y = 0; y < height; ++y) {
    // Nothing is clipped, so column + width must stay within 320 and height within 200. With
    // column 202, the pixel (5, 2) lands at 2 * 320 + 202 + 5 = 847.
    for (int32_t x = 0; x < width; ++x) frame[y * FrameWidth + column + x] = picture[y * width + x];
  }
}

void FillFrame(uint16_t* frame, uint16_t value) {
  for (int32_t i = 0; i < FramePixels; ++i) frame[i] = value;
}

}  // namespace

// The results of LoadPcx are not looked at: a picture decoded straight into its global buffer
// simply stays zeroed when its entry cannot be read.
void LoadPictureSets() {
  constexpr int32_t Gos1Width = 118, Gos1Height = 148;
  constexpr int32_t Gos2Width = 160, Gos2Height = 200;
  constexpr int32_t Gos3Width = 267, Gos3Height = 200;
  constexpr int32_t Gos1Pixels = Gos1Width * Gos1Height;  // 17,464
  constexpr int32_t Gos2Pixels = Gos2Width * Gos2Height;  // 32,000
  constexpr int32_t Gos3Pixels = Gos3Width * Gos3Height;  // 53,400

  Slem256Picture = AllocPixels<uint16_t>(TexturePixels);
  Root1Picture = AllocPixels<uint16_t>(TexturePixels);
  Root2Picture = AllocPixels<uint16_t>(TexturePixels);
  MessPicture = AllocPixels<uint16_t>(TexturePixels);
  GosFrame1 = AllocPixels<uint16_t>(FramePixels);
  GosFrame2 = AllocPixels<uint16_t>(FramePixels);
  GosFrame3 = AllocPixels<uint16_t>(FramePixels);
  // Holds the addresses of the globals, not their values, so the loop below can set them and the
  // decoding loop further down can read the buffers they then point to.
  uint32_t** const ions[6] = {&IonTexture1, &IonTexture2, &IonTexture3, &IonTexture4, &IonTexture5, &IonTexture6};
  for (uint32_t** ion : ions) *ion = AllocPixels<uint32_t>(IonTexturePixels);
  EyePicture = AllocPixels<uint16_t>(TexturePixels);
  EnvPicture = AllocPixels<uint16_t>(TexturePixels);
  CodeCredit = AllocPixels<uint16_t>(CodeCreditWidth * CodeCreditHeight);
  ThreeDCredit = AllocPixels<uint16_t>(ThreeDCreditWidth * ThreeDCreditHeight);
  GfxCredit = AllocPixels<uint16_t>(GfxCreditWidth * GfxCreditHeight);
  MusicCredit = AllocPixels<uint16_t>(MusicCreditWidth * MusicCreditHeight);
  uint16_t* gos1 = AllocPixels<uint16_t>(Gos1Pixels);
  uint16_t* gos2 = AllocPixels<uint16_t>(Gos2Pixels);
  uint16_t* gos3 = AllocPixels<uint16_t>(Gos3Pixels);
  uint16_t* work = AllocPixels<uint16_t>(IonTexturePixels);

  LoadPcx("slem256.pcx", Slem256Picture, TexturePixels);
  LoadPcx("root1.pcx", Root1Picture, TexturePixels);
  LoadPcx("root2.pcx", Root2Picture, TexturePixels);
  LoadPcx("mess.pcx", MessPicture, TexturePixels);
  LoadPcx("gos1.pcx", gos1, Gos1Pixels);
  LoadPcx("gos2.pcx", gos2, Gos2Pixels);
  LoadPcx("gos3.pcx", gos3, Gos3Pixels);

  // The fill has to come before the copies, which overwrite just the picture's rectangle: gos1
  // covers 118 x 148 pixels and the rest of its frame stays 0xFFFF.
  FillFrame(GosFrame1, 0xFFFF);
  FillFrame(GosFrame2, 0xFFFF);
  FillFrame(GosFrame3, 0xFFFF);
  // Column 202 is 320 - 118, which puts the picture's right edge on the frame's last column.
  CopyIntoFrame(gos1, Gos1Width, Gos1Height, GosFrame1, 202);
  CopyIntoFrame(gos2, Gos2Width, Gos2Height, GosFrame2, 0);
  CopyIntoFrame(gos3, Gos3Width, Gos3Height, GosFrame3, 0);

  const char* const ionNames[6] = {"ion1.pcx", "ion2.pcx", "ion3.pcx", "ion4.pcx", "ion5.pcx", "ion6.pcx"};
  for (int32_t i = 0; i < 6; ++i) {
    LoadPcx(ionNames[i], work, IonTexturePixels);
    uint32_t* ion = *ions[i];
    // The value 0xFFFF becomes 0xFFFFFFFF, while other colours get a zero top byte: pure red
    // 0xF800 turns into 0x00F80000.
    for (int32_t p = 0; p < IonTexturePixels; ++p) ion[p] = Rgb565ToArgb(work[p]);
  }

  LoadPcx("eye.pcx", EyePicture, TexturePixels);
  LoadPcx("obsenv02.pcx", EnvPicture, TexturePixels);
  LoadPcx("ocode.pcx", CodeCredit, CodeCreditWidth * CodeCreditHeight);
  LoadPcx("o3d.pcx", ThreeDCredit, ThreeDCreditWidth * ThreeDCreditHeight);
  LoadPcx("ogfx.pcx", GfxCredit, GfxCreditWidth * GfxCreditHeight);
  LoadPcx("omusic.pcx", MusicCredit, MusicCreditWidth * MusicCreditHeight);

  std::free(work);
  std::free(gos3);
  std::free(gos2);
  std::free(gos1);
}

void LoadFontPicture() {
  // The 41,920 pixels are 131 rows of 320. LoadPcx packs rows at the picture's own width, so rows
  // of 320 come out only if the file is that wide.
  FontPicture = AllocPixels<uint16_t>(FontPicturePixels);
  LoadPcx("font.pcx", FontPicture, FontPicturePixels);
}

void FreeRootPictures() {
  Release(Root1Picture);
  Release(Root2Picture);
}

void FreePictureSets() {
  Release(Slem256Picture);
  // The two root pictures may already have been freed by an earlier call; their pointers are null
  // then and this does nothing.
  FreeRootPictures();
  Release(MessPicture);
  Release(GosFrame1);
  Release(GosFrame2);
  Release(GosFrame3);
  Release(IonTexture1);
  Release(IonTexture2);
  Release(IonTexture3);
  Release(IonTexture4);
  Release(IonTexture5);
  Release(IonTexture6);
  Release(EyePicture);
  Release(EnvPicture);
  Release(CodeCredit);
  Release(ThreeDCredit);
  Release(GfxCredit);
  Release(MusicCredit);
}

void FreeFontPicture() { Release(FontPicture); }
