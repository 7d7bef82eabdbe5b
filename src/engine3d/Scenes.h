#pragma once
#include <cstdint>

struct Movement;
struct Object3D;

// The 3D engine's start-up load and the five 3D scenes.
void Load3DAssets();
void Run3DScenes();

// One object flown by one track of a movement.
struct ObjectBinding {
  int32_t track = 0;
  Object3D* object = nullptr;
};

// Runs one movement-driven scene until its frame index (ticks / 2) reaches endIndex.
void PlayMovementScene(const Movement& movement, int32_t endIndex, const ObjectBinding* bindings,
                       int32_t bindingCount, bool trail);

// Draws movement frame f of a scene into the ColourBuffer: depth clear, camera from
// track 0, the bound objects, glob, and the shot's trail when asked for.
void DrawMovementFrame(const Movement& movement, int32_t f, const ObjectBinding* bindings, int32_t bindingCount,
                       bool trail);

// The trail of 20 glow sprites behind track 4 of the movement at frame index f.
void ShotTrail(const Movement& movement, int32_t f);

// The closing scene: 1500 glow particles thrown out from BurstOrigin.
void ParticleBurst();
void InitParticles();            // draws the particles' directions and speeds
void DrawBurstFrame(int32_t f);  // depth clear, glob, the particles at frame index f

void DrawGlowSprite(float x, float y, float z, float size);

// Copies the ColourBuffer into the FrameBuffer and presents it through FrameService.
void PresentColourBuffer();

// Where scene 4 left track 2 (ship1): the burst's centre.
struct BurstOriginRecord {
  float x = 0, y = 0, z = 0;
};
extern BurstOriginRecord BurstOrigin;

constexpr int32_t ParticleCount = 1500;
struct Particle {
  float dx = 0, dy = 0, dz = 0;
  float speed = 0;
  float x = 0, y = 0, z = 0;
};
extern Particle Particles[ParticleCount];

// The scene table: which movement, how long, which objects.
struct SceneEntry {
  const Movement* movement;
  int32_t endIndex;
  ObjectBinding bindings[3];
  int32_t bindingCount;
  bool trail;
};
constexpr int32_t MovementSceneCount = 4;
constexpr int32_t BurstEndIndex = 300;
extern const SceneEntry MovementScenes[MovementSceneCount];
