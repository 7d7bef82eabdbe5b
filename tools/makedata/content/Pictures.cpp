/*
 * Gathers every picture by calling its maker in turn and encodes each into the archive's file list
 * under the name it carries, while makers with see-through parts pass their finished image through
 * the keying helper first.
 */
#include "content/Pictures.h"

#include "content/Content.h"
#include "writers/PcxWriter.h"

std::vector<uint32_t> KeyedPixels(const Image& image, const Field& mask, Key key) {
  std::vector<uint32_t> pixels = ToPixels(image);
  const uint32_t keyColour = key == Key::White ? 0xFFFFFFu : key == Key::Black ? 0x000000u : 0xF800F8u;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The mask is read by the image's own pixel index, so both must have the same width and
    // height.
    if (mask.values[i] < 0.5f) {
      pixels[i] = keyColour;
      continue;
    }
    const uint32_t r = pixels[i] >> 16, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
    // RGB565 keeps the top 5, 6 and 5 bits; move an opaque pixel off the key.
    if (key == Key::White && r >= 248 && g >= 252 && b >= 248) pixels[i] = 0xF8F4F0;
    // Example: 0x070307 would reduce to 0 and vanish, so it becomes 0x080808, which reduces to 1,
    // 2, 1. The magenta case likewise lifts green to 4, the smallest value that survives as 1 of
    // 63.
    if (key == Key::Black && r < 8 && g < 4 && b < 8) pixels[i] = 0x080808;
    if (key == Key::Magenta && r >= 248 && g < 4 && b >= 248) pixels[i] = 0xF804F8;
  }
  return pixels;
}

std::vector<Picture> MakePictures() {
  std::vector<Picture> pictures;
  pictures.push_back(MakeLoadingPicture());
  pictures.push_back(MakeQuitPicture());
  pictures.push_back(MakeWaterBackground());
  pictures.push_back(MakeStillPicture());
  pictures.push_back(MakeRootPicture(1));
  pictures.push_back(MakeRootPicture(2));
  // Credits count from 0, the other numbered families from 1.
  for (int32_t i = 0; i < 4; ++i) pictures.push_back(MakeCreditPicture(i));
  pictures.push_back(MakeTunnelWall());
  for (int32_t i = 1; i <= 6; ++i) pictures.push_back(MakeIonPicture(i));
  for (int32_t i = 1; i <= 3; ++i) pictures.push_back(MakeGosPicture(i));
  pictures.push_back(MakeEyePicture());
  pictures.push_back(MakeEnvironmentMap());
  pictures.push_back(MakeLensPicture());
  pictures.push_back(MakeBigFontPicture());
  for (int32_t i = 1; i <= 4; ++i) pictures.push_back(MakeTexturePicture(i));
  return pictures;
}

void AddPictures(std::vector<ArchiveFile>& files) {
  for (const Picture& p : MakePictures()) files.push_back({p.name, WritePcx24(p.width, p.height, p.pixels)});
}
