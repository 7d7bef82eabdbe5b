#pragma once
#include <cstdint>

// The spiked ball and tunnel part: the ball spins over the previous part's picture,
// smearing trails, until the music sends 64; then it flies away into a tunnel.
// Overlays blend in on 81, 82 and 83; the part ends on 8.

constexpr uint16_t OverlayKey = 0xFFFF;  // see-through overlay pixel
constexpr uint16_t TunnelStep = 2052;    // per tick: 8 texel rows along, 4 columns around
constexpr float BallFlightSpeed = 4.0f;  // units per tick once the music sends 64

constexpr int32_t SyncBallFlight = 64;
constexpr int32_t SyncOverlay1 = 81;
constexpr int32_t SyncOverlay2 = 82;
constexpr int32_t SyncOverlay3 = 83;
constexpr int32_t SyncBallEnd = 8;

struct SphereTunnelState {
  uint16_t* frame = nullptr;  // the FrameBuffer, locked once for the whole part
  uint32_t lastTick = 0;
  int32_t ticks = 0;
  uint16_t tunnelOffset = 0;
  float speed = 0.0f;
};
extern SphereTunnelState SphereTunnel;

// target[i] = texture[TunnelTable[i] + offset], the sum wrapping at 16 bits.
void DrawTunnel(uint16_t offset, const uint16_t* texture, uint16_t* target);
// Averages every overlay pixel other than OverlayKey into the target.
void BlendOverlay(const uint16_t* overlay, uint16_t* target);

// The part's set-up after the lock: builds the ball and its normals.
void BeginSphereTunnel(uint16_t* frame, uint32_t tickNow);
// Draws one frame for the tick count `tickNow`, with `syncValue` the last sync value
// the frame service fetched. Leaves FrameService and the update to the caller.
void DrawSphereTunnelFrame(uint32_t tickNow, int32_t syncValue);
