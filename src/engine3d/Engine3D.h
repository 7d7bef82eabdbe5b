#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 3D engine: objects and movements loaded at start-up, the camera and the
// object matrices, and the textured, depth-tested polygon filler.

// ---------------------------------------------------------------------------
// Render targets and pictures

struct PixelBuffer {
  void* pixels = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
};

constexpr int32_t EngineWidth = 320;
constexpr int32_t EngineHeight = 200;
constexpr int32_t EnginePixels = EngineWidth * EngineHeight;
constexpr uint32_t DepthClearValue = 0x7D000000u;  // camera z 32000
constexpr int32_t TextureCount = 4;
constexpr int32_t TextureSide = 256;
constexpr int32_t GlowSide = 64;

extern PixelBuffer ColourBuffer;  // 320 x 200 RGB565; never cleared by the engine
extern PixelBuffer DepthBuffer;   // 320 x 200 unsigned 32-bit depths, smaller is nearer
extern uint16_t TextureSet[TextureCount][TextureSide * TextureSide];  // "text1.pcx" .. "text4.pcx"
extern uint16_t GlowMap[GlowSide * GlowSide];

inline uint16_t* ColourPixels() { return static_cast<uint16_t*>(ColourBuffer.pixels); }
inline uint32_t* DepthValues() { return static_cast<uint32_t*>(DepthBuffer.pixels); }

// ---------------------------------------------------------------------------
// Objects

struct Vertex3D {
  float cameraX = 0, cameraY = 0, cameraZ = 0;
  float modelX = 0, modelY = 0, modelZ = 0;
  float extra[3] = {0, 0, 0};
  // Kept by the filler: the screen point of the camera point (projectedX, Y, Z), so
  // that a vertex shared by several faces is projected once while it stays put.
  float projectedX = NAN, projectedY = NAN, projectedZ = NAN;
  int32_t screenColumn = 0, screenRow = 0;
  uint32_t screenDepth = 0;
};

constexpr uint16_t FaceTextured = 2;

struct Face3D {
  uint16_t type = FaceTextured;
  Vertex3D* vertex[8] = {};  // a triangle uses slots 0..2: the file's C, B, A
  int16_t u[8] = {};
  int16_t v[8] = {};
  const uint16_t* texture = nullptr;  // one of TextureSet
  uint16_t colour = 0;
};

// The faces point into the object's own vertex array, so an object is moved, never copied.
struct Object3D {
  uint32_t vertexCount = 0;
  uint32_t faceCount = 0;
  std::vector<Vertex3D> vertices;
  std::vector<Face3D> faces;
  float x = 0, y = 0, z = 0;
  int16_t ax = 0, ay = 0, az = 0;
  uint16_t subObjectCount = 0;
  std::vector<Object3D> subObjects;

  Object3D() = default;
  Object3D(const Object3D&) = delete;
  Object3D& operator=(const Object3D&) = delete;
  Object3D(Object3D&&) = default;
  Object3D& operator=(Object3D&&) = default;
};

// ---------------------------------------------------------------------------
// Movements

struct MovementFrame {
  float x = 0, y = 0, z = 0;
  float ax = 0, ay = 0, az = 0;
};

constexpr int32_t MaxMovementTracks = 11;
constexpr int32_t MaxMovementFrames = 1000;

// frames[f * trackCount + t] is track t at frame f. frameCount is the number of
// frames actually loaded (at most the number asked for).
struct Movement {
  int32_t trackCount = 0;
  int32_t frameCount = 0;
  std::vector<MovementFrame> frames;
};

// Track t at frame f. A frame beyond the loaded ones gives the last loaded frame;
// a track the file does not have, or a movement without frames, gives a zero frame.
MovementFrame MovementAt(const Movement& movement, int32_t track, int32_t frame);

// ---------------------------------------------------------------------------
// Loading

extern Movement CanMovement;    // "can.mov", 799 frames
extern Movement TupoMovement;   // "tupo.mov", 199 frames
extern Movement SkjutMovement;  // "skjut.mov", 799 frames
extern Movement Obuk1Movement;  // "obuk1.mov", 399 frames
extern Object3D Ship1Object, LowcObject, ObukObject, CanObject, SkottObject, GlobObject;

void InitEngine(int32_t width, int32_t height, int32_t bitsPerPixel);
Movement LoadMovement(const char* name, int32_t frameCount);
void LoadObject3D(Object3D& object, const char* name);
void BuildGlowMap();

// The parsers behind the loaders, on a file's bytes in memory. They never read
// outside [data, data + size).
Movement ParseMovement(const uint8_t* data, size_t size, int32_t frameCount);
// The .mov header's track count: (separators + 1) / 6, before any clamping.
int32_t CountMovementTracks(const uint8_t* data, size_t size);
void ParseObject3D(Object3D& object, const uint8_t* data, size_t size);

// ---------------------------------------------------------------------------
// Geometry

struct Matrix {
  float m[4][4] = {};
};

struct CameraRecord {
  float x = 0, y = 0, z = 0;
  Matrix rotation;
};
extern CameraRecord Camera;

constexpr float NearPlane = 5.0f;
constexpr float FocalLength = 256.0f;
extern int16_t ProjectionCentreX;  // 160
extern int16_t ProjectionCentreY;  // 100

Matrix IdentityMatrix();
void SetCameraAngles(float a, float b, float c);
void SetCameraPosition(float x, float y, float z);
void RotationFromAngles(int32_t ax, int32_t ay, int32_t az, Matrix& result);
void MatMul(const Matrix& a, const Matrix& b, Matrix& c);
// The matrix that carries model points of a mesh with these angles and this world
// position into camera space.
void ModelToCamera(int32_t ax, int32_t ay, int32_t az, float x, float y, float z, Matrix& result);
void TransformVertex(const Matrix& m, Vertex3D& vertex);

// Screen column, row and depth of a camera-space point at or beyond the near plane.
struct ScreenPoint {
  int32_t column = 0;
  int32_t row = 0;
  uint32_t depth = 0;
};
// trunc(value x (1 / z) x 256 + centre), the projection of one coordinate, in
// extended precision.
int32_t ProjectCoordinateExtended(float value, float z, int32_t centre);

// The same from a precomputed 1 / z. Double precision gives the same whole number
// unless the result lies within a hair of one, and only there is the extended
// product worth its cost.
inline int32_t ProjectCoordinate(float value, float z, double inverseZ, int32_t centre) {
  const double quick = static_cast<double>(value) * inverseZ * 256.0 + centre;
  if (quick > -2.0e9 && quick < 2.0e9) {
    const int32_t whole = static_cast<int32_t>(quick);
    const double fraction = quick < whole ? whole - quick : quick - whole;
    if (fraction > 1.0e-6 && fraction < 1.0 - 1.0e-6) return whole;
  }
  return ProjectCoordinateExtended(value, z, centre);
}
inline int32_t ProjectCoordinate(float value, float z, int32_t centre) {
  return ProjectCoordinate(value, z, 1.0 / static_cast<double>(z), centre);
}

inline ScreenPoint ProjectPoint(float x, float y, float z) {
  const double inverse = 1.0 / static_cast<double>(z);
  ScreenPoint p;
  p.column = ProjectCoordinate(x, z, inverse, ProjectionCentreX);
  p.row = ProjectCoordinate(y, z, inverse, ProjectionCentreY);
  // z x 65536 is exact in double. A depth beyond the signed 32-bit range is marked
  // 0x80000000, farther than any depth the scenes clear to.
  const double depth = static_cast<double>(z) * 65536.0;
  p.depth = depth < 2147483648.0 && depth >= -2147483648.0 ? static_cast<uint32_t>(static_cast<int32_t>(depth))
                                                          : 0x80000000u;
  return p;
}
// The camera-space point of a world point, as an unrotated mesh's origin lands
// there (z of 0 becomes 0.1).
void CameraPoint(float x, float y, float z, float& cx, float& cy, float& cz);

// ---------------------------------------------------------------------------
// Drawing

void DrawObject(Object3D& object);
void DrawFace(const Face3D& face);
void ClearDepthBuffer();
