// The five 3D scenes: four flown along the loaded movements, the fourth with the
// shot's glowing trail, and a closing burst of 1500 glow particles. Each is timed by
// the tick counter: frame index = ticks since the scene started / 2.
#include "engine3d/Scenes.h"

#include <algorithm>
#include <cstring>

#include "assets/Tables.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "engine3d/Engine3D.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

// Plays the scenes in order. Each pass draws one frame, presents it and takes the next frame index
// from the elapsed ticks, so slow drawing skips frames instead of stretching a scene. Glow sprites
// are drawn after the objects, because they test the depth values and blend with the colours
// already there. The scene with the trail stores this origin when it ends, so it has to run before
// the burst, which would otherwise spread from 0, 0, 0.
BurstOriginRecord BurstOrigin;
Particle Particles[ParticleCount];

// The end index is exclusive: a scene of 799 draws at most index 798 and lasts about 1598 ticks.
// The empty third bindings hold a null object and are never reached, because their count is 2. The
// trail flag also makes a scene store BurstOrigin, so the scene that carries it needs tracks 2 and
// 4.
const SceneEntry MovementScenes[MovementSceneCount] = {
    {&CanMovement, 799, {{2, &Ship1Object}, {3, &CanObject}, {}}, 2, false},
    {&Obuk1Movement, 399, {{2, &Ship1Object}, {3, &Ship1Object}, {4, &ObukObject}}, 3, false},
    {&TupoMovement, 199, {{2, &LowcObject}, {3, &LowcObject}, {}}, 2, false},
    {&SkjutMovement, 749, {{2, &Ship1Object}, {3, &LowcObject}, {4, &SkottObject}}, 3, true},
};

namespace {

constexpr int32_t ShotTrack = 4;
constexpr int32_t BurstTrack = 2;

void DrawGlob() {
  GlobObject.x = GlobObject.y = GlobObject.z = 0;
  GlobObject.ax = GlobObject.ay = GlobObject.az = 0;
  DrawObject(GlobObject);
}

// Averages two RGB565 colours channel by channel, so that no carry runs from one channel into the
// next. White 0xFFFF with black gives red 15, green 31 and blue 15, which is 0x7BEF.
uint16_t Blend(uint16_t c, uint16_t g) {
  const uint32_t red = ((c >> 11) + (g >> 11)) >> 1;
  const uint32_t green = (((c >> 5) & 0x3F) + ((g >> 5) & 0x3F)) >> 1;
  const uint32_t blue = ((c & 0x1F) + (g & 0x1F)) >> 1;
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// The unsigned subtraction stays right when the counter wraps: start 0xFFFFFFFE and counter 4 give
// 6.
uint32_t Elapsed(uint32_t start) { return TickCounter.load(std::memory_order_relaxed) - start; }

}  // namespace

void PresentColourBuffer() {
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  // One flat copy, so the frame's rows must follow each other without padding.
  std::memcpy(frame, ColourBuffer.pixels, EnginePixels * sizeof(uint16_t));
  DisplayUnlock();
  FrameService();
  DisplayUpdate();
}

void DrawGlowSprite(float x, float y, float z, float size) {
  float px, py, pz;
  CameraPoint(x, y, z, px, py, pz);
  const double inverse = 1.0 / static_cast<double>(pz);
  const int64_t left = ProjectCoordinate(px - size, pz, inverse, 160);
  const int64_t right = ProjectCoordinate(px + size, pz, inverse, 160);
  const int64_t top = ProjectCoordinate(py - size, pz, inverse, 100);
  const int64_t bottom = ProjectCoordinate(py + size, pz, inverse, 100);

  // Nearer than depth 6 (or behind the camera) nothing is drawn; nor beyond 32767,
  // whose depth would not fit 32 bits and lies behind every depth the scenes clear to.
  const int64_t zi = TruncTo<int64_t>(pz);
  if (zi <= 5 || zi > 32767) return;
  // The whole sprite has a single depth in 16.16 fixed point, without its fraction: pz 10.7 gives
  // 10 * 65536 = 655360.
  const int32_t depthZ = static_cast<int32_t>(zi * 65536);
  if (right <= left || bottom <= top) return;

  // The step spreads 64 texels over the square: 16 columns give 4 texels a step, 128 columns give
  // half a texel. The empty squares returned above would divide by zero here.
  const float du = 64.0f / static_cast<float>(right - left);
  const float dv = 64.0f / static_cast<float>(bottom - top);
  const int32_t* depth = reinterpret_cast<const int32_t*>(DepthValues());
  uint16_t* colour = ColourPixels();

  // Columns and rows are stepped from the square's own corner, so the picture is
  // sampled as if the whole square were drawn; stepping stops at the screen's far
  // edges, where nothing more is drawn. A corner very far off screen is reached at once.
  const int64_t lastColumn = std::min<int64_t>(right, EngineWidth);
  const int64_t lastRow = std::min<int64_t>(bottom, EngineHeight);
  int64_t column = left;
  float u = 0;
  // Jumps straight to column 0 with the u that stepping would have reached: from -5000 it is 5000
  // * du.
  if (column < -4096) {
    u = static_cast<float>(-column) * du;
    column = 0;
  }
  for (; column < lastColumn; ++column, u += du) {
    if (column < 0) continue;
    // Rounding in the repeated additions could carry u up to 64, so it is held at the last texel.
    const int32_t texelU = static_cast<int32_t>(std::min(u, 63.0f));  // u >= 0
    int64_t row = top;
    float v = 0;
    if (row < -4096) {
      v = static_cast<float>(-row) * dv;
      row = 0;
    }
    for (; row < lastRow; ++row, v += dv) {
      if (row < 0) continue;
      const int32_t index = static_cast<int32_t>(row) * EngineWidth + static_cast<int32_t>(column);
      // Equal depth counts as hidden. Sprites never write depth, so they do not hide one another
      // but blend in drawing order.
      if (depth[index] <= depthZ) continue;
      const uint16_t g = GlowMap[static_cast<int32_t>(std::min(v, 63.0f)) * GlowSide + texelU];
      // A zero texel is transparent; averaging it in would darken the picture to half.
      if (g != 0) colour[index] = Blend(colour[index], g);
    }
  }
}

void ShotTrail(const Movement& movement, int32_t f) {
  // Runs from the oldest position to the newest, so newer sprites blend over older ones. The size
  // shrinks from about 2.43 at k = 35 to 1.17 at k = 16. The first sprite appears at f = 17, and
  // all 20 from f = 36.
  for (int32_t k = 35; k >= 16; --k) {
    const int32_t i = f - k;
    if (i > 0) {
      const MovementFrame p = MovementAt(movement, ShotTrack, i);
      DrawGlowSprite(p.x, p.y, p.z, static_cast<float>(k) * 0.06666667f + 0.1f);
    }
  }
}

void DrawMovementFrame(const Movement& movement, int32_t f, const ObjectBinding* bindings, int32_t bindingCount,
                       bool trail) {
  ClearDepthBuffer();
  const MovementFrame camera = MovementAt(movement, 0, f);
  SetCameraAngles(-camera.ax, -camera.ay, camera.az);
  SetCameraPosition(camera.x, camera.y, camera.z);
  for (int32_t b = 0; b < bindingCount; ++b) {
    // The shared object is posed and drawn before the next binding is read, which lets one object
    // serve two tracks, as Ship1Object does in the second scene.
    Object3D& object = *bindings[b].object;
    const MovementFrame p = MovementAt(movement, bindings[b].track, f);
    object.x = p.x;
    object.y = p.y;
    object.z = p.z;
    object.ax = TruncTo<int16_t>(p.ax);
    object.ay = TruncTo<int16_t>(p.ay);
    object.az = TruncTo<int16_t>(p.az);
    DrawObject(object);
  }
  DrawGlob();
  if (trail) ShotTrail(movement, f);
}

void PlayMovementScene(const Movement& movement, int32_t endIndex, const ObjectBinding* bindings,
                       int32_t bindingCount, bool trail) {
  FrameService();
  const uint32_t start = TickCounter.load(std::memory_order_relaxed);
  int32_t f = 0;
  for (;;) {
    // Read before drawing, so the next index counts up to the start of this pass: 11 ticks give
    // index 5.
    const uint32_t elapsed = Elapsed(start);
    DrawMovementFrame(movement, f, bindings, bindingCount, trail);
    PresentColourBuffer();
    f = static_cast<int32_t>(std::min<uint32_t>(elapsed / 2, INT32_MAX));
    // The index that ends the scene is not drawn, but it still picks the burst's origin below.
    // After a slow frame it can lie past endIndex.
    if (f >= endIndex) break;
  }
  if (trail) {
    // A frame index beyond the loaded frames holds the last loaded one.
    const MovementFrame p = MovementAt(movement, BurstTrack, f);
    BurstOrigin = {p.x, p.y, p.z};
  }
}

void InitParticles() {
  for (Particle& particle : Particles) {
    particle.dx = static_cast<float>(CosTable[Rand() % 360]);
    particle.dy = static_cast<float>(CosTable[Rand() % 360]);
    particle.dz = static_cast<float>(CosTable[Rand() % 360]);
    particle.speed = static_cast<float>(CosTable[Rand() % 360] * 2.0);
  }
}

void DrawBurstFrame(int32_t f) {
  ClearDepthBuffer();
  DrawGlob();
  const float frame = static_cast<float>(f);
  for (Particle& particle : Particles) {
    // Computed from the frame index rather than added up, so skipped frames do no harm. At f = 0
    // every particle sits on the origin.
    particle.x = frame * particle.speed * particle.dx + BurstOrigin.x;
    particle.y = frame * particle.speed * particle.dy + BurstOrigin.y;
    particle.z = frame * particle.speed * particle.dz + BurstOrigin.z;
    DrawGlowSprite(particle.x, particle.y, particle.z, 0.3f);
  }
}

void ParticleBurst() {
  // Done before the start tick is read, so the setup takes no time from the scene.
  InitParticles();
  FrameService();
  const uint32_t start = TickCounter.load(std::memory_order_relaxed);
  int32_t f = 0;
  for (;;) {
    const uint32_t elapsed = Elapsed(start);
    DrawBurstFrame(f);
    PresentColourBuffer();
    f = static_cast<int32_t>(std::min<uint32_t>(elapsed / 2, INT32_MAX));
    if (f >= BurstEndIndex) break;
  }
}

void Run3DScenes() {
  for (const SceneEntry& scene : MovementScenes) {
    PlayMovementScene(*scene.movement, scene.endIndex, scene.bindings, scene.bindingCount, scene.trail);
  }
  ParticleBurst();
}
