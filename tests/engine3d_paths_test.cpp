// The show's own models and paths, seen through the engine's own transformation:
// every bound object stays on screen in more than 90 % of its scene's frames, glob
// encloses every camera, and its depth stays below the cleared depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

class ShowPathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<ArchiveFile> files;
    AddModels(files);
    AddPaths(files);
    const std::string path = MakeTempDir("engine3d_paths") + "/obuk.dat";
    ASSERT_NO_FATAL_FAILURE(UseArchive(path, files));
    BuildSinCosTables();
    Load3DAssets();
  }
};

// Where an object's origin lands on the screen for the camera of track 0 at frame f.
bool OnScreen(const Movement& movement, int32_t track, int32_t f) {
  const MovementFrame camera = MovementAt(movement, 0, f);
  SetCameraAngles(-camera.ax, -camera.ay, camera.az);
  SetCameraPosition(camera.x, camera.y, camera.z);
  const MovementFrame p = MovementAt(movement, track, f);
  Matrix m;
  ModelToCamera(0, 0, 0, p.x, p.y, p.z, m);
  Vertex3D origin;
  TransformVertex(m, origin);
  if (origin.cameraZ < NearPlane) return false;
  const ScreenPoint s = ProjectPoint(origin.cameraX, origin.cameraY, origin.cameraZ);
  return s.column >= 0 && s.column < 320 && s.row >= 0 && s.row < 200;
}

TEST_F(ShowPathsTest, MovementsHaveTheirFramesAndTracks) {
  const struct {
    const Movement* movement;
    int32_t frames, tracks;
  } cases[] = {{&CanMovement, 799, 4}, {&TupoMovement, 199, 4}, {&SkjutMovement, 799, 5}, {&Obuk1Movement, 399, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.movement->frameCount, c.frames);
    EXPECT_EQ(c.movement->trackCount, c.tracks);
  }
  ASSERT_GE(Ship1Object.subObjectCount, 2);
  EXPECT_GE(Ship1Object.faceCount + Ship1Object.subObjects[0].faceCount, 100u);
  const struct {
    const char* name;
    const Object3D* object;
  } objects[] = {{"ship1", &Ship1Object}, {"lowc", &LowcObject}, {"obuk", &ObukObject},
                 {"can", &CanObject},     {"skott", &SkottObject}, {"glob", &GlobObject}};
  for (const auto& o : objects) {
    uint32_t faces = o.object->faceCount, vertices = o.object->vertexCount;
    for (const Object3D& sub : o.object->subObjects) {
      faces += sub.faceCount;
      vertices += sub.vertexCount;
    }
    std::printf("%s: %u faces, %u vertices, %d meshes\n", o.name, faces, vertices, o.object->subObjectCount + 1);
    EXPECT_GT(faces, 0u);
  }
}

TEST_F(ShowPathsTest, BoundObjectsStayInView) {
  for (int32_t s = 0; s < MovementSceneCount; ++s) {
    const SceneEntry& scene = MovementScenes[s];
    for (int32_t b = 0; b < scene.bindingCount; ++b) {
      int32_t seen = 0;
      for (int32_t f = 0; f < scene.endIndex; ++f) {
        const bool on = OnScreen(*scene.movement, scene.bindings[b].track, f);
        seen += on;
        if (!on && std::getenv("OBUK_PATHS_VERBOSE")) std::printf("  off: scene %d track %d frame %d\n", s + 1, scene.bindings[b].track, f);
      }
      const double share = static_cast<double>(seen) / scene.endIndex;
      std::printf("scene %d track %d: on screen in %.1f %% of %d frames\n", s + 1, scene.bindings[b].track,
                  100 * share, scene.endIndex);
      EXPECT_GT(share, 0.9) << "scene " << s + 1 << " track " << scene.bindings[b].track;
    }
  }
}

TEST_F(ShowPathsTest, GlobEnclosesEveryCameraAndObject) {
  float radius = 1e30f;
  for (const Vertex3D& v : GlobObject.vertices) {
    radius = std::fmin(radius, std::sqrt(v.modelX * v.modelX + v.modelY * v.modelY + v.modelZ * v.modelZ));
  }
  for (int32_t s = 0; s < MovementSceneCount; ++s) {
    const Movement& m = *MovementScenes[s].movement;
    for (int32_t f = 0; f < m.frameCount; ++f) {
      for (int32_t t = 0; t < m.trackCount; ++t) {
        const MovementFrame p = MovementAt(m, t, f);
        const float d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        ASSERT_LT(d, radius * 0.2f) << "scene " << s + 1 << " track " << t << " frame " << f;
      }
      // The camera never sits inside an object: at least 8 units from each bound one.
      const MovementFrame c = MovementAt(m, 0, f);
      for (int32_t b = 0; b < MovementScenes[s].bindingCount; ++b) {
        const MovementFrame p = MovementAt(m, MovementScenes[s].bindings[b].track, f);
        const float d = std::hypot(p.x - c.x, p.y - c.y, p.z - c.z);
        EXPECT_GT(d, 8.0f) << "scene " << s + 1 << " frame " << f;
      }
    }
  }
  // Farthest glob point from any camera: well below depth 32000.
  EXPECT_LT(radius * 1.25f, 32000.0f);
}

// The ColourBuffer is never cleared: glob, seen from inside, must cover every pixel
// from every camera of every scene.
TEST_F(ShowPathsTest, GlobCoversTheWholeScreen) {
  int32_t holes = 0;
  for (int32_t s = 0; s < MovementSceneCount; ++s) {
    const Movement& m = *MovementScenes[s].movement;
    for (int32_t f = 0; f < MovementScenes[s].endIndex; f += 10) {
      const MovementFrame camera = MovementAt(m, 0, f);
      SetCameraAngles(-camera.ax, -camera.ay, camera.az);
      SetCameraPosition(camera.x, camera.y, camera.z);
      ClearDepthBuffer();
      GlobObject.x = GlobObject.y = GlobObject.z = 0;
      GlobObject.ax = GlobObject.ay = GlobObject.az = 0;
      DrawObject(GlobObject);
      int32_t covered = 0;
      for (int32_t i = 0; i < EnginePixels; ++i) covered += DepthValues()[i] < DepthClearValue;
      // Where a shared edge runs off screen, the two faces clip it from opposite ends
      // and their crossings may truncate a pixel apart: a few pinholes along that
      // edge keep the previous frame's (nearly identical) sky. More is a gap in glob.
      EXPECT_GE(covered, EnginePixels - 16) << "scene " << s + 1 << " frame " << f;
      holes += EnginePixels - covered;
    }
  }
  std::printf("glob left %d pixels uncovered in the sampled frames\n", holes);
}

// The container's label ("text2.pcx") carries its lettering in rows 96 to 159, read
// along the rows with row 0 at the top. Wherever scene 1's camera sees the lettering,
// the picture must stand upright on the screen: its columns grow to the right and its
// rows downwards. A stand-in label whose texels tell their own row and column (7 bits
// each, halved) shows which way they run.
TEST_F(ShowPathsTest, ContainerLabelReadsUpright) {
  static uint16_t saved[TextureCount][TextureSide * TextureSide];
  std::memcpy(saved, TextureSet, sizeof saved);
  for (int32_t t = 0; t < TextureCount; ++t) std::fill(std::begin(TextureSet[t]), std::end(TextureSet[t]), 0);
  constexpr int32_t LabelTexture = 1;
  for (int32_t row = 0; row < 256; ++row) {
    for (int32_t col = 0; col < 256; ++col) {
      TextureSet[LabelTexture][row * 256 + col] = static_cast<uint16_t>(0x8000 | (row >> 1) << 7 | (col >> 1));
    }
  }
  auto lettering = [](uint16_t texel) { return (texel & 0x8000) && (texel >> 7 & 127) >= 48 && (texel >> 7 & 127) < 80; };
  const SceneEntry& scene = MovementScenes[0];
  ASSERT_EQ(scene.movement, &CanMovement);
  int32_t seen = 0, seenLate = 0;
  for (int32_t f = 0; f < scene.endIndex; f += 10) {
    std::fill(ColourPixels(), ColourPixels() + EnginePixels, 0);
    DrawMovementFrame(*scene.movement, f, scene.bindings, scene.bindingCount, scene.trail);
    const uint16_t* p = ColourPixels();
    int64_t pixels = 0, columnsRightwards = 0, rowsDownwards = 0;
    for (int32_t y = 0; y + 1 < EngineHeight; ++y) {
      for (int32_t x = 0; x + 1 < EngineWidth; ++x) {
        const uint16_t here = p[y * EngineWidth + x];
        if (!lettering(here)) continue;
        ++pixels;
        const uint16_t right = p[y * EngineWidth + x + 1], below = p[(y + 1) * EngineWidth + x];
        if (lettering(right)) columnsRightwards += (right & 127) - (here & 127);
        if (lettering(below)) rowsDownwards += (below >> 7 & 127) - (here >> 7 & 127);
      }
    }
    if (pixels < 200) continue;  // the lettering is out of sight
    ++seen;
    // Scene 1 starts about 42 s into the show: 52 to 61 s are frame indices 345 to 660.
    seenLate += f >= 345 && f <= 660;
    EXPECT_GT(columnsRightwards, 0) << "frame " << f << ": the label's columns run to the left";
    EXPECT_GT(rowsDownwards, 0) << "frame " << f << ": the label's rows run upwards";
  }
  EXPECT_GE(seenLate, 25);
  std::printf("the label's lettering is in sight in %d of %d sampled frames\n", seen, (scene.endIndex + 9) / 10);
  std::memcpy(TextureSet, saved, sizeof saved);
}

}  // namespace
