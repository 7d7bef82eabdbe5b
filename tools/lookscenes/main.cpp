// obuk-look-scenes DIR: draws frames of the four movement scenes and of the burst with
// the data builder's models and paths and writes them as PNG pictures into DIR, to look
// at. Where the archive has no textures, checker patterns stand in, one colour per
// texture.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "base/StandardDescriptors.h"
#include "assets/Tables.h"
#include "content/Content.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"
#include "platform/common/PngFile.h"
#include "writers/ArchiveWriter.h"

namespace {

std::vector<uint32_t> Picture(EngineWidth * EngineHeight);

// Widens the engine's 5-6-5 pixels to 0xRRGGBB by shifting alone, leaving the low bits zero:
// 0xFFFF becomes 0xF8FCF8, slightly short of full white.
bool WriteFrame(const std::string& path) {
  for (int32_t i = 0; i < EnginePixels; ++i) {
    const uint32_t p = ColourPixels()[i];
    Picture[static_cast<size_t>(i)] = ((p >> 11) << 3) << 16 | ((p >> 5 & 63) << 2) << 8 | (p & 31) << 3;
  }
  if (!WritePng(path, Picture.data(), EngineWidth, EngineHeight)) {
    std::fprintf(stderr, "obuk-look-scenes: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// A texture counts as missing when all its texels are zero, so this must run after Load3DAssets.
void CheckerMissingTextures() {
  const uint16_t tints[4] = {0x8410, 0xC300, 0x07E0, 0x319F};
  for (int32_t t = 0; t < 4; ++t) {
    bool blank = true;
    for (const uint16_t p : TextureSet[t]) blank = blank && p == 0;
    if (!blank) continue;
    for (int32_t i = 0; i < 65536; ++i) {
      // Taking the index as 256 texels a row, bits 4 and 12 flip every 16 columns and every 16
      // rows, which makes squares of 16 x 16.
      const bool on = (((i >> 4) & 1) ^ ((i >> 12) & 1)) != 0;
      // The dark squares have each colour halved; the mask clears the bit that each field shifts
      // into its neighbour, so 0x07E0 becomes 0x03E0.
      TextureSet[t][i] = on ? tints[t] : static_cast<uint16_t>(tints[t] >> 1 & 0x7BEF);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!KeepStandardDescriptorsOpen()) return 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: obuk-look-scenes DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code error;
  // The error is not looked at here: without a usable folder, writing the archive below fails and
  // is reported.
  std::filesystem::create_directories(dir, error);
  std::vector<ArchiveFile> files;
  AddModels(files);
  AddPaths(files);
  AddPictures(files);
  const std::string archive = dir + "/obuk.dat";
  // The archive is written before it is checked, and both must succeed before the assets are
  // loaded.
  if (!WriteFileBytes(archive, GzipBytes(BuildArchiveContent(files))) || !CheckArchive(archive.c_str())) {
    std::fprintf(stderr, "obuk-look-scenes: cannot write the archive %s\n", archive.c_str());
    return 1;
  }
  BuildSinCosTables();
  Load3DAssets();
  CheckerMissingTextures();

  bool written = true;
  char name[64];
  for (int32_t s = 0; s < MovementSceneCount; ++s) {
    const SceneEntry& scene = MovementScenes[s];
    for (int32_t f = 0; f < scene.endIndex; f += 50) {
      DrawMovementFrame(*scene.movement, f, scene.bindings, scene.bindingCount, scene.trail);
      std::snprintf(name, sizeof name, "/scene%d_%03d.png", static_cast<int>(s + 1), static_cast<int>(f));
      // WriteFrame stands before the &&, so one failed picture does not stop the rest but still
      // makes the exit status 1.
      written = WriteFrame(dir + name) && written;
    }
  }
  // The end of the hunt, where the burst takes over.
  const SceneEntry& hunt = MovementScenes[3];
  // Draws frames 740, 744 and 748.
  for (int32_t f = 740; f < 749; f += 4) {
    DrawMovementFrame(*hunt.movement, f, hunt.bindings, hunt.bindingCount, hunt.trail);
    written = WriteFrame(dir + "/scene4_end" + std::to_string(f) + ".png") && written;
  }
  const MovementFrame last = MovementAt(SkjutMovement, 2, 749);
  // The burst is placed where the movement stands at 749, just past the last frame drawn above.
  BurstOrigin = {last.x, last.y, last.z};
  InitParticles();
  // Close steps while the burst is young, wide ones later: 0, 4, 8, 12, 16, 20, 45, 70 and so on,
  // below BurstEndIndex.
  for (int32_t f = 0; f < BurstEndIndex; f += f < 20 ? 4 : 25) {
    DrawBurstFrame(f);
    std::snprintf(name, sizeof name, "/scene5_%03d.png", static_cast<int>(f));
    written = WriteFrame(dir + name) && written;
  }
  std::printf("frames in %s\n", dir.c_str());
  return written ? 0 : 1;
}
