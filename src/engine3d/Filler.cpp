// The polygon filler: near-plane clipping in camera space, projection, back-face
// cull, clipping to the screen edges, edge tables and the depth-tested affine
// texture fill.
//
// The integer arithmetic is that of 32-bit registers: differences, steps and sums
// wrap (done on unsigned values, so nothing here is undefined), and divisions are
// signed and truncate toward zero.
#include <algorithm>
#include <cstring>

#include "base/Trunc.h"
#include "engine3d/Engine3D.h"

namespace {

constexpr int32_t LastColumn = EngineWidth - 1;  // 319
constexpr int32_t LastRow = EngineHeight - 1;    // 199

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Fixed(int32_t a) { return Mul(a, 65536); }
int32_t DepthDifference(uint32_t a, uint32_t b) { return Wrap(a - b); }

struct CameraVertex {
  float x, y, z, u, v;
};

// Depths stay unsigned from the projection to the depth buffer: a far point's mark
// 0x80000000 lies beyond every depth the scenes clear to, and a crossing between it
// and a nearer point lies between the two. Their differences are the register's bits
// taken as signed, as the edge and span steps divide them.
struct ScreenVertex {
  int32_t column, row;
  uint32_t depth;
  int32_t u, v;
};

struct EdgeEntry {
  int32_t column;
  uint32_t depth;
  int32_t u, v;  // 16.16
};

// A triangle grows to at most 4 vertices at the near plane; each screen pass can
// at most double a polygon, and every polygon is closed by one repeated vertex.
constexpr int32_t MaxPolygon = 4 * 16 + 1;

CameraVertex NearIn[4], NearOut[5];
ScreenVertex PolygonA[MaxPolygon], PolygonB[MaxPolygon];
EdgeEntry EdgeTableA[EngineHeight], EdgeTableB[EngineHeight];

// trunc toward zero; the common in-range case without the general routine's cost.
int32_t TruncFast(double value) {
  if (value > -2147483648.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return TruncTo<int32_t>(value);
}

float Parameter(float numerator, float denominator) {
  return numerator != 0.0f && denominator != 0.0f ? numerator / denominator : 0.0f;
}

uint32_t TruncDepth(double value) {
  if (value >= 0.0 && value < 4294967296.0) return static_cast<uint32_t>(value);
  return TruncTo<uint32_t>(value);
}

// a + t (b - a), and the point a1 + t (a1 - a0) of the right and bottom passes.
double Between(double a, double b, float t) { return a + static_cast<double>(t) * (b - a); }
double Beyond(double a0, double a1, float t) { return a1 + static_cast<double>(t) * (a1 - a0); }

ScreenVertex LerpVertex(const ScreenVertex& from, const ScreenVertex& to, float t) {
  return {TruncFast(Between(from.column, to.column, t)), TruncFast(Between(from.row, to.row, t)),
          TruncDepth(Between(from.depth, to.depth, t)), TruncFast(Between(from.u, to.u, t)),
          TruncFast(Between(from.v, to.v, t))};
}

ScreenVertex ExtendVertex(const ScreenVertex& p0, const ScreenVertex& p1, float t) {
  return {TruncFast(Beyond(p0.column, p1.column, t)), TruncFast(Beyond(p0.row, p1.row, t)),
          TruncDepth(Beyond(p0.depth, p1.depth, t)), TruncFast(Beyond(p0.u, p1.u, t)),
          TruncFast(Beyond(p0.v, p1.v, t))};
}

// Left and top passes: inside is coordinate >= 0.
template <bool Rows>
int32_t ClipLow(const ScreenVertex* in, int32_t n, ScreenVertex* out) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ScreenVertex& p0 = in[i];
    const ScreenVertex& p1 = in[i + 1];
    const int32_t c0 = Rows ? p0.row : p0.column;
    const int32_t c1 = Rows ? p1.row : p1.column;
    const bool in0 = c0 >= 0, in1 = c1 >= 0;
    auto crossing = [&] {
      const float t = Parameter(static_cast<float>(0 - static_cast<int64_t>(c0)),
                                static_cast<float>(static_cast<int64_t>(c1) - c0));
      ScreenVertex x = LerpVertex(p0, p1, t);
      (Rows ? x.row : x.column) = 0;
      return x;
    };
    if (in0 && in1) {
      out[m++] = p1;
    } else if (in0) {
      out[m++] = crossing();
    } else if (in1) {
      out[m++] = crossing();
      out[m++] = p1;
    }
  }
  if (m > 0) out[m] = out[0];
  return m;
}

// Right and bottom passes: inside is coordinate <= limit.
template <bool Rows>
int32_t ClipHigh(const ScreenVertex* in, int32_t n, ScreenVertex* out) {
  constexpr int32_t limit = Rows ? LastRow : LastColumn;
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ScreenVertex& p0 = in[i];
    const ScreenVertex& p1 = in[i + 1];
    const int32_t c0 = Rows ? p0.row : p0.column;
    const int32_t c1 = Rows ? p1.row : p1.column;
    const bool in0 = c0 <= limit, in1 = c1 <= limit;
    auto crossing = [&] {
      const float t = Parameter(static_cast<float>(limit - static_cast<int64_t>(c1)),
                                static_cast<float>(static_cast<int64_t>(c1) - c0));
      ScreenVertex x = ExtendVertex(p0, p1, t);
      (Rows ? x.row : x.column) = limit;
      return x;
    };
    if (in0 && in1) {
      out[m++] = p0;
    } else if (in1) {
      out[m++] = crossing();
    } else if (in0) {
      out[m++] = p0;
      out[m++] = crossing();
    }
  }
  if (m > 0) out[m] = out[0];
  return m;
}

void WalkEdge(const ScreenVertex& p0, const ScreenVertex& p1) {
  EdgeEntry* table;
  int32_t dy, step;
  if (p1.row > p0.row) {
    table = EdgeTableA;
    dy = p1.row - p0.row;
    step = 1;
  } else if (p1.row < p0.row) {
    table = EdgeTableB;
    dy = p0.row - p1.row;
    step = -1;
  } else {
    return;  // horizontal edges write nothing
  }
  int32_t c = Fixed(p0.column), u = Fixed(p0.u), v = Fixed(p0.v);
  uint32_t d = p0.depth;
  const int32_t dc = Fixed(Sub(p1.column, p0.column)) / dy;
  const int32_t dd = DepthDifference(p1.depth, p0.depth) / dy;
  const int32_t du = Fixed(Sub(p1.u, p0.u)) / dy;
  const int32_t dv = Fixed(Sub(p1.v, p0.v)) / dy;
  for (int32_t k = 0, row = p0.row; k <= dy; ++k, row += step) {
    table[row] = {c >> 16, d, u, v};
    c = Add(c, dc);
    d += static_cast<uint32_t>(dd);
    u = Add(u, du);
    v = Add(v, dv);
  }
}

void FillRow(int32_t y, const uint16_t* texture, uint16_t* colour, uint32_t* depth) {
  EdgeEntry left = EdgeTableA[y], right = EdgeTableB[y];
  if (left.column > right.column) std::swap(left, right);
  left.column = std::clamp(left.column, 0, LastColumn);
  right.column = std::clamp(right.column, 0, LastColumn);
  const int32_t w = right.column - left.column + 1;
  const int32_t dd = DepthDifference(right.depth, left.depth) / w;
  const int32_t du = Sub(right.u, left.u) / w;
  const int32_t dv = Sub(right.v, left.v) / w;
  uint32_t d = left.depth;
  uint32_t u = static_cast<uint32_t>(left.u), v = static_cast<uint32_t>(left.v);
  const int32_t base = y * EngineWidth;
  for (int32_t x = left.column; x <= right.column; ++x) {
    if (depth[base + x] >= d) {
      depth[base + x] = d;
      colour[base + x] = texture[((v >> 16) * TextureSide + (u >> 16)) & 0xFFFFu];
    }
    d += static_cast<uint32_t>(dd);
    u += static_cast<uint32_t>(du);
    v += static_cast<uint32_t>(dv);
  }
}

}  // namespace

void ClearDepthBuffer() {
  uint32_t* depth = DepthValues();
  std::fill(depth, depth + EnginePixels, DepthClearValue);
}

void DrawFace(const Face3D& face) {
  if (face.type != FaceTextured || !face.texture) return;  // no other kind is ever loaded
  Vertex3D* const* slot = face.vertex;
  if (!slot[0] || !slot[1] || !slot[2]) return;
  int32_t n = 0;
  if (slot[0]->cameraZ >= NearPlane && slot[1]->cameraZ >= NearPlane && slot[2]->cameraZ >= NearPlane) {
    // Wholly beyond the near plane, the clip emits the vertices of slots 1, 2, 0 as
    // they are; each is projected once for all the faces that share it.
    static constexpr int32_t Order[3] = {1, 2, 0};
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t k = Order[i];
      Vertex3D& v = *slot[k];
      if (!(v.projectedX == v.cameraX && v.projectedY == v.cameraY && v.projectedZ == v.cameraZ)) {
        const ScreenPoint s = ProjectPoint(v.cameraX, v.cameraY, v.cameraZ);
        v.projectedX = v.cameraX;
        v.projectedY = v.cameraY;
        v.projectedZ = v.cameraZ;
        v.screenColumn = s.column;
        v.screenRow = s.row;
        v.screenDepth = s.depth;
      }
      PolygonA[i] = {v.screenColumn, v.screenRow, v.screenDepth, face.u[k], face.v[k]};
    }
    n = 3;
    PolygonA[3] = PolygonA[0];
  } else {
    for (int32_t k = 0; k < 3; ++k) {
      const Vertex3D* vertex = slot[k];
      NearIn[k] = {vertex->cameraX, vertex->cameraY, vertex->cameraZ, static_cast<float>(face.u[k]),
                   static_cast<float>(face.v[k])};
    }
    NearIn[3] = NearIn[0];

    // Near plane, in camera space.
    for (int32_t i = 0; i < 3; ++i) {
      const CameraVertex& p0 = NearIn[i];
      const CameraVertex& p1 = NearIn[i + 1];
      const bool in0 = p0.z >= NearPlane, in1 = p1.z >= NearPlane;
      auto crossing = [&] {
        const float t = Parameter(NearPlane - p0.z, p1.z - p0.z);
        return CameraVertex{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, NearPlane, p0.u + (p1.u - p0.u) * t,
                            p0.v + (p1.v - p0.v) * t};
      };
      if (in0 && in1) {
        NearOut[n++] = p1;
      } else if (in0) {
        NearOut[n++] = crossing();
      } else if (in1) {
        NearOut[n++] = crossing();
        NearOut[n++] = p1;
      }
    }
    if (n < 3) return;

    for (int32_t i = 0; i < n; ++i) {
      const CameraVertex& p = NearOut[i];
      const ScreenPoint s = ProjectPoint(p.x, p.y, p.z);
      PolygonA[i] = {s.column, s.row, s.depth, TruncFast(p.u), TruncFast(p.v)};
    }
    PolygonA[n] = PolygonA[0];
  }

  // Faces seen from behind or edge-on draw nothing.
  const ScreenVertex& first = PolygonA[0];
  const ScreenVertex& second = PolygonA[1];
  const ScreenVertex& last = PolygonA[n - 1];
  const int32_t cross = Sub(Mul(Sub(last.row, first.row), Sub(second.column, first.column)),
                            Mul(Sub(last.column, first.column), Sub(second.row, first.row)));
  if (cross <= 0) return;

  n = ClipLow<false>(PolygonA, n, PolygonB);
  if (n == 0) return;
  n = ClipLow<true>(PolygonB, n, PolygonA);
  if (n == 0) return;
  n = ClipHigh<false>(PolygonA, n, PolygonB);
  if (n == 0) return;
  n = ClipHigh<true>(PolygonB, n, PolygonA);
  if (n <= 2) return;

  ScreenVertex* polygon = PolygonA;
  int32_t top = LastRow, bottom = 0;
  for (int32_t i = 0; i <= n; ++i) {
    // The passes leave every vertex on screen; holding them there keeps the edge
    // tables safe whatever the rounding did.
    polygon[i].column = std::clamp(polygon[i].column, 0, LastColumn);
    polygon[i].row = std::clamp(polygon[i].row, 0, LastRow);
    if (i < n) {
      top = std::min(top, polygon[i].row);
      bottom = std::max(bottom, polygon[i].row);
    }
  }
  // A polygon flat on one row writes no edge data: it draws nothing (the tables still
  // hold an earlier face's ends there).
  if (top == bottom) return;
  for (int32_t i = 0; i < n; ++i) WalkEdge(polygon[i], polygon[i + 1]);

  uint16_t* colour = ColourPixels();
  uint32_t* depth = DepthValues();
  for (int32_t y = top; y <= bottom; ++y) FillRow(y, face.texture, colour, depth);
}

void DrawObject(Object3D& object) {
  auto reduce = [](int16_t angle) {
    int32_t a = angle % 360;
    if (a < 0) a += 360;
    return static_cast<int16_t>(a);
  };
  object.ax = reduce(object.ax);
  object.ay = reduce(object.ay);
  object.az = reduce(object.az);
  Matrix m;
  ModelToCamera(object.ax, object.ay, object.az, object.x, object.y, object.z, m);
  for (Vertex3D& vertex : object.vertices) TransformVertex(m, vertex);
  for (const Face3D& face : object.faces) DrawFace(face);

  for (Object3D& sub : object.subObjects) {
    sub.ax = reduce(sub.ax);
    sub.ay = reduce(sub.ay);
    sub.az = reduce(sub.az);
    Matrix t;
    RotationFromAngles(sub.ax + object.ax, sub.ay + object.ay, sub.az + object.az, t);
    t.m[0][3] = (sub.x - Camera.x) + object.x;
    t.m[1][3] = (sub.y - Camera.y) + object.y;
    t.m[2][3] = (sub.z - Camera.z) + object.z;
    Matrix ms;
    MatMul(Camera.rotation, t, ms);
    for (Vertex3D& vertex : sub.vertices) TransformVertex(ms, vertex);
    for (const Face3D& face : sub.faces) DrawFace(face);
  }
}
