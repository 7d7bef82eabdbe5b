#include "effects/SphereTunnel.h"

#include <cstring>

#include "assets/Pictures.h"
#include "effects/MeshRenderer.h"
#include "effects/Parts.h"
#include "effects/SpikedBall.h"
#include "effects/TunnelTable.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

SphereTunnelState SphereTunnel;

void DrawTunnel(uint16_t offset, const uint16_t* texture, uint16_t* target) {
  const uint16_t* table = TunnelTable;
  for (int32_t i = 0; i < FramePixels; ++i) {
    target[i] = texture[static_cast<uint16_t>(table[i] + offset)];
  }
}

void BlendOverlay(const uint16_t* overlay, uint16_t* target) {
  // Eight pixels at a time (the compiler's vector extension, which it maps to the
  // machine's SIMD registers or to plain code). Each channel's lowest bit is
  // dropped before the addition, so no channel carries into the next; where the
  // overlay holds the key, the frame's pixel stays.
  using Pixels = uint16_t __attribute__((vector_size(16)));
  constexpr int32_t Lanes = 8;
  static_assert(FramePixels % Lanes == 0);
  for (int32_t i = 0; i < FramePixels; i += Lanes) {
    Pixels o, t;
    std::memcpy(&o, overlay + i, sizeof o);
    std::memcpy(&t, target + i, sizeof t);
    const Pixels blend = ((t >> 1) & 0x7BEF) + ((o >> 1) & 0x7BEF);
    const Pixels keep = reinterpret_cast<Pixels>(o == OverlayKey);
    const Pixels result = (t & keep) | (blend & ~keep);
    std::memcpy(target + i, &result, sizeof result);
  }
}

void BeginSphereTunnel(uint16_t* frame, uint32_t tickNow) {
  SphereTunnel = SphereTunnelState{};
  SphereTunnel.frame = frame;
  BuildSpikedBall(EnvPicture, frame);
  SphereTunnel.lastTick = tickNow;
  ComputeNormals(SpikedBall);
}

// A frame is a call of its own, never inlined into the part's loop: a browser's
// WebAssembly engine swaps in its optimised code for a function only between calls,
// and the loop is entered once for the whole part.
[[gnu::noinline]] void DrawSphereTunnelFrame(uint32_t tickNow, int32_t syncValue) {
  SphereTunnelState& s = SphereTunnel;
  s.ticks = 0;
  if (tickNow > s.lastTick) {
    s.ticks = static_cast<int32_t>(tickNow - s.lastTick);
    s.lastTick = tickNow;
  }
  const uint32_t ticks = static_cast<uint32_t>(s.ticks);
  ClearDepth();
  // Until the ball has started to move nothing is drawn behind it, so it smears
  // trails over the picture the previous part left.
  if (SpikedBall.positionZ > SpikedBallStartZ) {
    DrawTunnel(s.tunnelOffset, EyePicture, s.frame);
    s.tunnelOffset = static_cast<uint16_t>(s.tunnelOffset + TunnelStep * ticks);
  }
  DrawEnvObject(SpikedBall);
  TurnObject(SpikedBall, static_cast<uint16_t>(128u * ticks), static_cast<uint16_t>(256u * ticks),
             static_cast<uint16_t>(512u * ticks));
  MoveObject(SpikedBall, 0.0f, 0.0f, static_cast<float>(s.ticks) * s.speed);
  if (syncValue == SyncBallFlight) s.speed = BallFlightSpeed;
  if (syncValue == SyncOverlay1) BlendOverlay(GosFrame1, s.frame);
  if (syncValue == SyncOverlay2) BlendOverlay(GosFrame2, s.frame);
  if (syncValue == SyncOverlay3) BlendOverlay(GosFrame3, s.frame);
}

void RunSphereTunnel() {
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  BeginSphereTunnel(frame, TickCounter.load());
  for (;;) {
    DisplayUnlock();
    DrawSphereTunnelFrame(TickCounter.load(), SyncValue);
    FrameService();
    DisplayUpdate();
    if (SyncValue == SyncBallEnd) return;
  }
}
