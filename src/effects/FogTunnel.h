#pragma once
#include <cstdint>

// The fogged tunnel in true colour: rays cast at the corners of a 41 x 26 grid,
// the pixels between them interpolated over 8 x 8 blocks, drawn in ARGB8888.

constexpr int32_t TunnelGridColumns = 41;
constexpr int32_t TunnelGridRows = 26;
constexpr int32_t TunnelGridPoints = TunnelGridColumns * TunnelGridRows;  // 1066
constexpr int32_t TunnelTexturePixels = 65536;                          // 256 x 256
constexpr int32_t TunnelZoomEntries = 120;
constexpr int32_t TunnelEndTicks = 3000;   // T runs from -200 up to this
constexpr int32_t TunnelStartTicks = -200;
constexpr uint32_t TunnelPictureKey = 0xFFFFFFFFu;  // transparent in the six pictures

// The view, kept between frames (single precision, as the ray casting uses them).
extern float TunnelFov;         // divisor of the ray directions: larger is narrower
extern float TunnelCameraZ;     // camera position along the axis
extern float TunnelSwayX;       // offsets added to the ray directions
extern float TunnelSwayY;
extern float TunnelAngleScale;  // 4 * atan2(2, 1) as a float

// Three planes of 41 x 26 values, 41 per row: texture depth, texture angle, fog.
struct TunnelGrid {
  int32_t depth[TunnelGridPoints];
  int32_t angle[TunnelGridPoints];
  int32_t fog[TunnelGridPoints];
};

// What one ray finds: depth and angle bytes of the wall point and its light (0..255).
struct TunnelPoint {
  int32_t depth = 0;
  int32_t angle = 0;
  int32_t light = 0;
};

// Casts the ray of grid point (gx, gy) with the current view.
TunnelPoint TraceTunnelPoint(int32_t gx, int32_t gy);

// Stores one traced point at grid index n; far points (light 30 or less) become fog.
void StoreTunnelPoint(TunnelGrid& grid, int32_t n, const TunnelPoint& point);

// Traces every grid point into the three planes; far points (light 30 or less)
// become fog: depth 128, angle 128, fog 255.
void TraceTunnelGrid(TunnelGrid& grid);

// Fills all 320 x 200 pixels of `frame` from the grid, the 256 x 256 ARGB8888
// texture, and the fog added to blue and green with saturation.
void DrawGridTunnel(const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame);
// The same, one pixel at a time (the fast ways are checked against it).
void DrawGridTunnelReference(const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame);
// The fill in one of its ways; false when this processor or build lacks that way.
enum class TunnelFill { Reference, FourLanes, EightLanes };
bool DrawGridTunnelUsing(TunnelFill fill, const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame);

// Draws a 256 x 128 ARGB8888 picture scaled to w x h with its top-left corner at
// (x0, y0); 0xFFFFFFFF is transparent. The rectangle must lie inside the frame.
void DrawScaledPicture(int32_t x0, int32_t y0, int32_t w, int32_t h, const uint32_t* picture,
                       uint32_t* frame);

// The rectangle of a picture at zoom d = trunc(TunnelFov).
struct TunnelPictureRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
};
TunnelPictureRect TunnelPictureRectFor(int32_t d);

// Widens an RGB565 texel to ARGB8888 with the low bits 0 (white included, unlike the
// pictures' conversion, which keeps white as the transparent key).
uint32_t WidenTunnelTexel(uint16_t p);

// The part's own state, from its start to its end.
constexpr int32_t TunnelPictureCount = 6;
struct FogTunnelState {
  int32_t ticks = TunnelStartTicks;  // T: ticks since the start, less 200
  int32_t zoomIndex = 0;
  int32_t zoomDirection = 1;
  bool done[TunnelPictureCount] = {};
  float* zoom = nullptr;       // 120 entries: (0.09 i)^2 + 20
  uint32_t* texture = nullptr; // "mess.pcx" widened to ARGB8888
  TunnelGrid* grid = nullptr;
  const uint32_t* pictures[TunnelPictureCount] = {};
};
// Start values, the zoom table and the 32-bit texture (from MessPicture).
void StartFogTunnel(FogTunnelState& state);
// One frame after dt ticks: the grid, the tunnel, the flight, a picture with its zoom
// swing, the sway.
void FogTunnelFrame(FogTunnelState& state, uint32_t* frame, int32_t dt);
void EndFogTunnel(FogTunnelState& state);

// Back to the view the show starts with (tests and the capture program).
void ResetTunnelView();
