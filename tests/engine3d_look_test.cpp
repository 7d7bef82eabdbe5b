// Not run by default: draws frames of the four movement scenes and of the burst with
// the builder's models and paths and writes them as PPM pictures to look at
// (--gtest_also_run_disabled_tests). Where the archive has no textures, checker
// patterns stand in, one colour per texture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Tables.h"
#include "content/Content.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

void WritePpm(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "P6 320 200 255\n");
  for (int32_t i = 0; i < EnginePixels; ++i) {
    const uint16_t p = ColourPixels()[i];
    const uint8_t rgb[3] = {static_cast<uint8_t>((p >> 11) << 3), static_cast<uint8_t>(((p >> 5) & 63) << 2),
                            static_cast<uint8_t>((p & 31) << 3)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

TEST(LookAtScenes, DISABLED_WriteFrames) {
  std::vector<ArchiveFile> files;
  AddModels(files);
  AddPaths(files);
  AddPictures(files);
  const std::string dir = MakeTempDir("engine3d_look");
  ASSERT_TRUE(WriteFileBytes(dir + "/obuk.dat", GzipBytes(BuildArchiveContent(files))));
  // Named from the working folder, so that the name fits ArchivePath wherever the checkout lies.
  ASSERT_TRUE(CheckArchive(std::filesystem::relative(dir + "/obuk.dat").c_str()));
  BuildSinCosTables();
  Load3DAssets();
  const uint16_t tints[4] = {0x8410, 0xC300, 0x07E0, 0x319F};
  for (int32_t t = 0; t < 4; ++t) {
    bool blank = true;
    for (uint16_t p : TextureSet[t]) blank = blank && p == 0;
    if (!blank) continue;
    for (int32_t i = 0; i < 65536; ++i) {
      const bool on = (((i >> 4) & 1) ^ ((i >> 12) & 1)) != 0;
      TextureSet[t][i] = on ? tints[t] : static_cast<uint16_t>(tints[t] >> 1 & 0x7BEF);
    }
  }
  for (int32_t s = 0; s < MovementSceneCount; ++s) {
    const SceneEntry& scene = MovementScenes[s];
    for (int32_t f = 0; f < scene.endIndex; f += 50) {
      DrawMovementFrame(*scene.movement, f, scene.bindings, scene.bindingCount, scene.trail);
      char name[64];
      std::snprintf(name, sizeof name, "/scene%d_%03d.ppm", s + 1, f);
      WritePpm(dir + name);
    }
  }
  const SceneEntry& hunt = MovementScenes[3];
  for (int32_t f = 740; f < 749; f += 4) {
    DrawMovementFrame(*hunt.movement, f, hunt.bindings, hunt.bindingCount, hunt.trail);
    WritePpm(dir + "/scene4_end" + std::to_string(f) + ".ppm");
  }
  const MovementFrame last = MovementAt(SkjutMovement, 2, 749);
  BurstOrigin = {last.x, last.y, last.z};
  InitParticles();
  for (int32_t f = 0; f < BurstEndIndex; f += f < 20 ? 4 : 25) {
    DrawBurstFrame(f);
    char name[64];
    std::snprintf(name, sizeof name, "/scene5_%03d.ppm", f);
    WritePpm(dir + name);
  }
  std::printf("frames in %s\n", dir.c_str());
}

}  // namespace
