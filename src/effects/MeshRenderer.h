#pragma once
#include <cstdint>

// The z-buffered, environment-mapped mesh renderer of the ball and greetings parts.
//
// Screen coordinates are whole pixels, y downwards. Depths are 16.16 fixed point
// (smaller is nearer); edge and span stepping keep x, depth, u and v in 16.16.
// Faces are drawn in array order without culling or sorting: the depth buffer
// alone decides what is seen.

struct EnvCorner {
  float x = 0.0f, y = 0.0f, z = 0.0f;  // object space, set by the part
  int32_t screenX = 0, screenY = 0;    // projected, written by DrawEnvObject
  int32_t depth = 0;                   // 16.16, written by DrawEnvObject
  // Mean of the unit normals of the faces using the corner (not re-normalised),
  // written by ComputeNormals, which expects it to be (0, 0, 0) on entry.
  float normalX = 0.0f, normalY = 0.0f, normalZ = 0.0f;
  uint16_t faceCount = 0;              // faces using the corner (ComputeNormals)
  int32_t u = 0, v = 0;                // environment-map texels 0..256 (DrawEnvObject)
};

constexpr int32_t EnvFaceMaxCorners = 8;

// Face modes.
constexpr uint8_t EnvModeFlat = 0;      // filled with `colour`
constexpr uint8_t EnvModeHidden = 1;    // nothing drawn
constexpr uint8_t EnvModeTextured = 2;  // affine-mapped 256 x 256 texture

struct EnvFace {
  EnvCorner* corners[EnvFaceMaxCorners] = {};
  uint8_t count = 0;                   // corners used, at most 8
  float normalX = 0.0f, normalY = 0.0f, normalZ = 0.0f;  // unit normal (ComputeNormals)
  uint8_t mode = EnvModeHidden;        // any value other than 0, 1, 2 draws nothing
  uint16_t colour = 0;                 // RGB565, mode 0
  uint16_t* target = nullptr;          // row stride = view width
  const uint16_t* texture = nullptr;   // 256 x 256 RGB565, mode 2
  int32_t u[EnvFaceMaxCorners] = {};   // texels per corner, 0..256
  int32_t v[EnvFaceMaxCorners] = {};
};

struct EnvObject {
  EnvFace* faces = nullptr;
  EnvCorner* corners = nullptr;
  int32_t faceCount = 0;
  int32_t cornerCount = 0;
  // 65536 units per turn. a turns about the vertical axis, b about the horizontal
  // axis, c about the viewing axis, applied in this order.
  uint16_t angleA = 0, angleB = 0, angleC = 0;
  // View-space position of the object's origin; z is the distance in front.
  float positionX = 0.0f, positionY = 0.0f, positionZ = 0.0f;
};

// The renderer's settings, one instance for the program.
struct RendererState {
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t viewWidth = 0, viewHeight = 0;
  int32_t centreX = 0, centreY = 0;
  // Inclusive pixel bounds. They must lie within the view, and the view within the
  // screen: DrawPolygon writes inside them without further tests.
  int32_t clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;
  int32_t nearDistance = 0;  // whole depth units
};
extern RendererState Renderer;

constexpr int32_t EnvDepthFar = 2000000000;

// screen width x screen height depths, 16.16 (allocated by InitRenderer).
extern int32_t* EnvDepthBuffer;
// 65536 entries each: sine and cosine of i * 2 pi / 65536.
extern float* AngleSin;
extern float* AngleCos;

// Per screen row, the two sides of the polygon being filled. Side A is written by
// edges running downwards, side B by edges running upwards.
constexpr int32_t EdgeTableRows = 1600;
struct EdgeEntry {
  int32_t x = 0;      // whole pixels
  int32_t depth = 0;  // 16.16
  int32_t u = 0;      // 16.16
  int32_t v = 0;      // 16.16
};
struct EdgeTableSet {
  EdgeEntry sideA[EdgeTableRows];
  EdgeEntry sideB[EdgeTableRows];
};
extern EdgeTableSet EdgeTables;

// Projected coordinates are limited to this magnitude so that corners at or
// behind the viewer stay in a range the clip arithmetic carries.
constexpr float EnvProjectionLimit = 1073741824.0f;  // 2^30

// Set-up. A width or height of 0 means 1600 or 1400.
void InitRenderer(int32_t width, int32_t height);
void ClearDepth();
// False (falling back to the screen size, clip and near unchanged) when the size is
// negative or larger than the screen.
bool SetViewport(int32_t width, int32_t height);
bool SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t nearDistance);

// Face normals and corner normals; call once on a freshly built object.
void ComputeNormals(EnvObject& object);
// Rotates, projects and environment-maps every corner and draws every face that
// has a corner strictly inside the clip rectangle.
void DrawEnvObject(EnvObject& object);
void TurnObject(EnvObject& object, uint16_t stepA, uint16_t stepB, uint16_t stepC);
void MoveObject(EnvObject& object, float dx, float dy, float dz);

// Clips a convex polygon against the clip rectangle and the near distance and fills
// it with a depth test. True when the mode was 0, 1 or 2.
bool DrawPolygon(EnvFace& face);

// The object's rotation matrix for its current angles (rows 0..2), as DrawEnvObject
// uses it.
struct EnvMatrix {
  float m[3][3];
};
EnvMatrix EnvRotation(const EnvObject& object);

// dividend / divisor truncated toward zero, as the edge and span steps take it
// (|dividend| < 2^40, divisor >= 1), without an integer division for the divisors
// up to the screen width and the edge table's rows.
int32_t DivideExactly(int64_t dividend, int32_t divisor);
