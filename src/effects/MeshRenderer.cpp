#include "effects/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Trunc.h"
#include "base/ExactMath.h"

RendererState Renderer;
int32_t* EnvDepthBuffer = nullptr;
float* AngleSin = nullptr;
float* AngleCos = nullptr;
EdgeTableSet EdgeTables;

namespace {

constexpr int32_t AngleSteps = 65536;

// Reciprocals for the edge and span divisions, indexed by the divisor (a row or
// pixel count). Each lies a little above 1 / d, by a relative 2^-50: enough that an
// exact multiple never falls short of its quotient, and far too little to reach the
// next integer for any dividend below 2^40. So the product, truncated, is exactly
// the truncated quotient, without an integer division per edge and span.
std::vector<double> Reciprocals;

void BuildReciprocals(int32_t count) {
  Reciprocals.assign(static_cast<size_t>(count) + 1, 0.0);
  for (int32_t d = 1; d <= count; ++d) Reciprocals[d] = (1.0 / d) * (1.0 + 0x1p-50);
}

}  // namespace

int32_t DivideExactly(int64_t dividend, int32_t divisor) {
  if (static_cast<size_t>(divisor) < Reciprocals.size() && divisor > 0) {
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(dividend) * Reciprocals[divisor]));
  }
  return static_cast<int32_t>(dividend / divisor);
}

namespace {

// One corner of a polygon on its way through the clip passes.
enum ClipAttribute { AttrX, AttrY, AttrDepth, AttrU, AttrV, AttrCount };
struct ClipCorner {
  int32_t a[AttrCount];
};

// A polygon of 8 corners gains at most one corner per pass (13 at most); each list
// also keeps a copy of its first corner behind its last.
constexpr int32_t ClipListSize = 48;
ClipCorner ClipListA[ClipListSize];
ClipCorner ClipListB[ClipListSize];

// Which side of a clip plane is inside.
enum class Keep { AtLeast, AtMost };

bool Inside(int32_t c, int32_t bound, Keep keep) {
  return keep == Keep::AtLeast ? c >= bound : c <= bound;
}

// The corner where the edge from `outside` to `inside` crosses the plane c = bound.
// Attributes are interpolated from the outside corner; products in 64 bits.
ClipCorner Intersect(const ClipCorner& outside, const ClipCorner& inside, int32_t attr,
                     int32_t bound) {
  const int64_t d = static_cast<int64_t>(outside.a[attr]) - bound;
  const int64_t span = static_cast<int64_t>(outside.a[attr]) - inside.a[attr];
  const int64_t t = (d * 65536) / span;
  ClipCorner result;
  for (int32_t k = 0; k < AttrCount; ++k) {
    const int64_t delta = static_cast<int64_t>(inside.a[k]) - outside.a[k];
    result.a[k] = static_cast<int32_t>(outside.a[k] + ((delta * t) >> 16));
  }
  result.a[attr] = bound;
  return result;
}

// One Sutherland-Hodgman pass over `n` corners of `in` (entry n repeats entry 0).
// Returns the number of corners written to `out`, which again repeats its first.
int32_t ClipPass(const ClipCorner* in, int32_t n, ClipCorner* out, int32_t attr,
                 int32_t bound, Keep keep) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ClipCorner& p = in[i];
    const ClipCorner& q = in[i + 1];
    const bool pIn = Inside(p.a[attr], bound, keep);
    const bool qIn = Inside(q.a[attr], bound, keep);
    if (!pIn && qIn) {
      out[m++] = Intersect(p, q, attr, bound);
      out[m++] = q;
    } else if (pIn && qIn) {
      out[m++] = q;
    } else if (pIn && !qIn) {
      out[m++] = Intersect(q, p, attr, bound);
    }
  }
  out[m] = out[0];
  return m;
}

// A whole number in 16.16.
inline uint32_t Fixed(int32_t whole) { return static_cast<uint32_t>(whole) << 16; }

// Writes one edge into side A (running downwards) or side B (running upwards).
// The values step in unsigned arithmetic: for corners the renderer itself made
// they never leave the range between the edge's ends, and for anything a caller
// got wrong they wrap instead of overflowing (the spans limit what they fetch).
void WalkEdge(const ClipCorner& s, const ClipCorner& e) {
  const int32_t ys = s.a[AttrY];
  const int32_t ye = e.a[AttrY];
  if (ye == ys) return;
  const bool down = ye > ys;
  const int32_t h = down ? ye - ys : ys - ye;
  uint32_t x = Fixed(s.a[AttrX]);
  const auto dx = static_cast<uint32_t>(DivideExactly((static_cast<int64_t>(e.a[AttrX]) - s.a[AttrX]) * 65536, h));
  auto z = static_cast<uint32_t>(s.a[AttrDepth]);
  const auto dz = static_cast<uint32_t>(DivideExactly(static_cast<int64_t>(e.a[AttrDepth]) - s.a[AttrDepth], h));
  uint32_t u = Fixed(s.a[AttrU]);
  const auto du = static_cast<uint32_t>(DivideExactly((static_cast<int64_t>(e.a[AttrU]) - s.a[AttrU]) * 65536, h));
  uint32_t v = Fixed(s.a[AttrV]);
  const auto dv = static_cast<uint32_t>(DivideExactly((static_cast<int64_t>(e.a[AttrV]) - s.a[AttrV]) * 65536, h));
  EdgeEntry* side = down ? EdgeTables.sideA : EdgeTables.sideB;
  const int32_t step = down ? 1 : -1;
  for (int32_t y = ys;; y += step) {
    side[y] = EdgeEntry{static_cast<int32_t>(x) >> 16, static_cast<int32_t>(z), static_cast<int32_t>(u),
                        static_cast<int32_t>(v)};
    if (y == ye) break;
    x += dx;
    z += dz;
    u += du;
    v += dv;
  }
}

// The largest texture coordinate a span may reach: just below texel 256. A corner
// whose normal component is exactly -1 has coordinate 256, one past the texture;
// limiting the span's ends keeps every fetch of the span inside, since the steps
// between them never overshoot.
constexpr int32_t LastTexelCoordinate = (256 << 16) - 1;

inline int32_t TexelCoordinate(int32_t c) { return std::clamp(c, 0, LastTexelCoordinate); }

void FillSpans(const EnvFace& face, int32_t top, int32_t bottom) {
  const int32_t stride = Renderer.viewWidth;
  const bool textured = face.mode == EnvModeTextured;
  const uint16_t colour = face.colour;
  const uint16_t* texture = face.texture;
  for (int32_t y = top; y <= bottom; ++y) {
    EdgeEntry l = EdgeTables.sideA[y];
    EdgeEntry r = EdgeTables.sideB[y];
    if (l.x > r.x) std::swap(l, r);
    if (textured) {
      l.u = TexelCoordinate(l.u);
      l.v = TexelCoordinate(l.v);
      r.u = TexelCoordinate(r.u);
      r.v = TexelCoordinate(r.v);
    }
    const int32_t w = r.x - l.x + 1;
    const auto dz = static_cast<uint32_t>(DivideExactly(static_cast<int64_t>(r.depth) - l.depth, w));
    const int32_t du = DivideExactly(static_cast<int64_t>(r.u) - l.u, w);
    const int32_t dv = DivideExactly(static_cast<int64_t>(r.v) - l.v, w);
    // Depths compare unsigned, and step so too.
    auto z = static_cast<uint32_t>(l.depth);
    int32_t u = l.u;
    int32_t v = l.v;
    int32_t* depthRow = EnvDepthBuffer + y * stride;
    uint16_t* targetRow = face.target + y * stride;
    if (textured) {
      for (int32_t x = l.x; x <= r.x; ++x) {
        if (static_cast<uint32_t>(depthRow[x]) >= z) {
          depthRow[x] = static_cast<int32_t>(z);
          targetRow[x] = texture[((static_cast<uint32_t>(v) >> 16) << 8) + (static_cast<uint32_t>(u) >> 16)];
        }
        z += dz;
        u += du;
        v += dv;
      }
    } else {
      for (int32_t x = l.x; x <= r.x; ++x) {
        if (static_cast<uint32_t>(depthRow[x]) >= z) {
          depthRow[x] = static_cast<int32_t>(z);
          targetRow[x] = colour;
        }
        z += dz;
      }
    }
  }
}

// A projected coordinate, limited so that corners at or behind the viewer stay in
// the range the clip arithmetic carries.
int32_t Project(float value, float z) {
  double q = static_cast<double>(value) * 256.0 / static_cast<double>(z);
  if (!(q == q)) q = 0.0;
  q = std::clamp(q, -static_cast<double>(EnvProjectionLimit), static_cast<double>(EnvProjectionLimit));
  return static_cast<int32_t>(q);
}

}  // namespace

void InitRenderer(int32_t width, int32_t height) {
  if (width == 0) width = 1600;
  if (height == 0) height = 1400;
  Renderer.screenWidth = width;
  Renderer.screenHeight = height;
  // Start-up calls this once; a second call (tests) replaces the buffers.
  std::free(EnvDepthBuffer);
  std::free(AngleSin);
  std::free(AngleCos);
  EnvDepthBuffer = static_cast<int32_t*>(
      std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(int32_t)));
  AngleSin = static_cast<float*>(std::malloc(AngleSteps * sizeof(float)));
  AngleCos = static_cast<float*>(std::malloc(AngleSteps * sizeof(float)));
  BuildReciprocals(std::max(width, EdgeTableRows));
  // The angles are i * pi / 32768 as extended precision rounds them; held exactly, so
  // that every build, whatever its long double, gets the same table.
  for (int32_t i = 0; i < AngleSteps; ++i) {
    const DoubleDouble turn = ExtendedMultipleOfPi(static_cast<uint32_t>(i));
    const DoubleDouble angle = {turn.hi / 32768.0, turn.lo / 32768.0};
    DoubleDouble sine, cosine;
    SinCosDD(angle, sine, cosine);
    AngleSin[i] = RoundDDToFloat(sine);
    AngleCos[i] = RoundDDToFloat(cosine);
  }
}

void ClearDepth() {
  // Copied from a block of far depths: much faster than a store loop the compiler
  // does not vectorise.
  static int32_t farBlock[4096];
  if (farBlock[0] != EnvDepthFar) std::fill_n(farBlock, 4096, EnvDepthFar);
  const size_t count = static_cast<size_t>(Renderer.screenWidth) * static_cast<size_t>(Renderer.screenHeight);
  for (size_t done = 0; done < count;) {
    const size_t n = std::min<size_t>(4096, count - done);
    std::memcpy(EnvDepthBuffer + done, farBlock, n * sizeof(int32_t));
    done += n;
  }
}

bool SetViewport(int32_t width, int32_t height) {
  if (width > Renderer.screenWidth || height > Renderer.screenHeight || width < 0 || height < 0) {
    Renderer.viewWidth = Renderer.screenWidth;
    Renderer.viewHeight = Renderer.screenHeight;
    Renderer.centreX = Renderer.screenWidth >> 1;
    Renderer.centreY = Renderer.screenHeight >> 1;
    return false;
  }
  Renderer.viewWidth = width;
  Renderer.viewHeight = height;
  Renderer.centreX = width >> 1;
  Renderer.centreY = height >> 1;
  Renderer.clipLeft = 0;
  Renderer.clipTop = 0;
  Renderer.clipRight = width - 1;
  Renderer.clipBottom = height - 1;
  Renderer.nearDistance = 1;
  return true;
}

bool SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t nearDistance) {
  Renderer.clipLeft = left;
  Renderer.clipTop = top;
  Renderer.clipRight = right;
  Renderer.clipBottom = bottom;
  Renderer.nearDistance = nearDistance;
  return true;
}

void TurnObject(EnvObject& object, uint16_t stepA, uint16_t stepB, uint16_t stepC) {
  object.angleA = static_cast<uint16_t>(object.angleA + stepA);
  object.angleB = static_cast<uint16_t>(object.angleB + stepB);
  object.angleC = static_cast<uint16_t>(object.angleC + stepC);
}

void MoveObject(EnvObject& object, float dx, float dy, float dz) {
  object.positionX += dx;
  object.positionY += dy;
  object.positionZ += dz;
}

void ComputeNormals(EnvObject& object) {
  for (int32_t i = 0; i < object.cornerCount; ++i) object.corners[i].faceCount = 0;
  for (int32_t f = 0; f < object.faceCount; ++f) {
    EnvFace& face = object.faces[f];
    // A face of fewer than three corners has no plane.
    if (face.count < 3) continue;
    const EnvCorner& a = *face.corners[0];
    const EnvCorner& b = *face.corners[1];
    const EnvCorner& c = *face.corners[2];
    const double abx = a.x - b.x, aby = a.y - b.y, abz = a.z - b.z;
    const double acx = a.x - c.x, acy = a.y - c.y, acz = a.z - c.z;
    const float nx = static_cast<float>(aby * acz - abz * acy);
    const float ny = static_cast<float>(abz * acx - acz * abx);
    const float nz = static_cast<float>(acy * abx - aby * acx);
    float len = static_cast<float>(std::sqrt(static_cast<double>(nx) * nx +
                                             static_cast<double>(ny) * ny +
                                             static_cast<double>(nz) * nz));
    if (len == 0.0f) len += 0.001f;
    face.normalX = nx / len;
    face.normalY = ny / len;
    face.normalZ = nz / len;
  }
  for (int32_t f = 0; f < object.faceCount; ++f) {
    EnvFace& face = object.faces[f];
    if (face.count < 3) continue;
    for (int32_t k = 0; k < 3; ++k) {
      EnvCorner& corner = *face.corners[k];
      corner.normalX += face.normalX;
      corner.normalY += face.normalY;
      corner.normalZ += face.normalZ;
      corner.faceCount = static_cast<uint16_t>(corner.faceCount + 1);
    }
  }
  for (int32_t i = 0; i < object.cornerCount; ++i) {
    EnvCorner& corner = object.corners[i];
    // A corner no face uses keeps the normal (0, 0, 0) rather than 0 / 0.
    if (corner.faceCount == 0) continue;
    const float count = corner.faceCount;
    corner.normalX /= count;
    corner.normalY /= count;
    corner.normalZ /= count;
  }
}

EnvMatrix EnvRotation(const EnvObject& object) {
  const double sa = AngleSin[object.angleA], ca = AngleCos[object.angleA];
  const double sb = AngleSin[object.angleB], cb = AngleCos[object.angleB];
  const double sc = AngleSin[object.angleC], cc = AngleCos[object.angleC];
  EnvMatrix r;
  r.m[0][0] = static_cast<float>(sa * sb * sc + ca * cc);
  r.m[0][1] = static_cast<float>(cb * sc);
  r.m[0][2] = static_cast<float>(sa * cc - ca * sb * sc);
  r.m[1][0] = static_cast<float>(sa * sb * cc - ca * sc);
  r.m[1][1] = static_cast<float>(cb * cc);
  r.m[1][2] = static_cast<float>(-ca * sb * cc - sa * sc);
  r.m[2][0] = static_cast<float>(-sa * cb);
  r.m[2][1] = static_cast<float>(sb);
  r.m[2][2] = static_cast<float>(ca * cb);
  return r;
}

void DrawEnvObject(EnvObject& object) {
  const EnvMatrix r = EnvRotation(object);
  const auto row = [&r](int32_t i, float x, float y, float z) {
    return static_cast<double>(r.m[i][0]) * x + static_cast<double>(r.m[i][1]) * y +
           static_cast<double>(r.m[i][2]) * z;
  };
  for (int32_t i = 0; i < object.cornerCount; ++i) {
    EnvCorner& p = object.corners[i];
    const float x = static_cast<float>(row(0, p.x, p.y, p.z) + object.positionX);
    const float y = static_cast<float>(row(1, p.x, p.y, p.z) + object.positionY);
    const float z = static_cast<float>(row(2, p.x, p.y, p.z) + object.positionZ);
    p.screenX = Renderer.centreX + Project(x, z);
    p.screenY = Renderer.centreY + Project(y, z);
    p.depth = static_cast<int32_t>(static_cast<uint32_t>(TruncTo<int32_t>(z)) << 16);
    const float nx = static_cast<float>(row(0, p.normalX, p.normalY, p.normalZ));
    const float ny = static_cast<float>(row(1, p.normalX, p.normalY, p.normalZ));
    p.u = Trunc(256.0 - (static_cast<double>(nx) * 128.0 + 128.0));
    p.v = Trunc(256.0 - (static_cast<double>(ny) * 128.0 + 128.0));
  }
  const RendererState& s = Renderer;
  for (int32_t f = 0; f < object.faceCount; ++f) {
    EnvFace& face = object.faces[f];
    const int32_t used = std::min<int32_t>(face.count, 3);
    bool touches = false;
    for (int32_t k = 0; k < used; ++k) {
      const EnvCorner& c = *face.corners[k];
      face.u[k] = c.u;
      face.v[k] = c.v;
      touches = touches || (s.clipLeft < c.screenX && c.screenX < s.clipRight &&
                            s.clipTop < c.screenY && c.screenY < s.clipBottom);
    }
    if (touches) DrawPolygon(face);
  }
}

bool DrawPolygon(EnvFace& face) {
  if (face.mode == EnvModeHidden) return true;
  if (face.mode != EnvModeFlat && face.mode != EnvModeTextured) return false;
  const RendererState& s = Renderer;
  const bool textured = face.mode == EnvModeTextured;
  int32_t n = std::min<int32_t>(face.count, EnvFaceMaxCorners);
  ClipCorner* current = ClipListA;
  ClipCorner* other = ClipListB;
  int32_t outLeft = 0, outRight = 0, outTop = 0, outBottom = 0, outNear = 0;
  for (int32_t i = 0; i < n; ++i) {
    const EnvCorner& c = *face.corners[i];
    current[i] = ClipCorner{{c.screenX, c.screenY, c.depth, textured ? face.u[i] : 0,
                             textured ? face.v[i] : 0}};
    outLeft += c.screenX < s.clipLeft;
    outRight += c.screenX > s.clipRight;
    outTop += c.screenY < s.clipTop;
    outBottom += c.screenY > s.clipBottom;
    outNear += (c.depth >> 16) < s.nearDistance;
  }
  if (n == 0) return true;
  current[n] = current[0];

  const auto pass = [&](int32_t attr, int32_t bound, Keep keep) {
    n = ClipPass(current, n, other, attr, bound, keep);
    std::swap(current, other);
  };
  if (outLeft) pass(AttrX, s.clipLeft, Keep::AtLeast);
  if (outRight) pass(AttrX, s.clipRight, Keep::AtMost);
  if (outTop) pass(AttrY, s.clipTop, Keep::AtLeast);
  if (outBottom) pass(AttrY, s.clipBottom, Keep::AtMost);
  if (outNear) {
    // The near plane is tested and interpolated in whole depth units.
    for (int32_t i = 0; i <= n; ++i) current[i].a[AttrDepth] >>= 16;
    pass(AttrDepth, s.nearDistance, Keep::AtLeast);
    for (int32_t i = 0; i <= n; ++i) {
      current[i].a[AttrDepth] = static_cast<int32_t>(static_cast<uint32_t>(current[i].a[AttrDepth]) << 16);
    }
  }
  if (n == 0) return true;

  int32_t top = current[0].a[AttrY];
  int32_t bottom = top;
  for (int32_t i = 1; i < n; ++i) {
    top = std::min(top, current[i].a[AttrY]);
    bottom = std::max(bottom, current[i].a[AttrY]);
  }
  // A polygon left on one row (or reduced to a point) has no edge running up or
  // down, so no row of the edge tables belongs to it: nothing is drawn. Every
  // polygon spanning two rows or more crosses each of its rows both downwards and
  // upwards, so its rows are complete. Rows outside the tables are never filled.
  if (top == bottom || top < 0 || bottom >= EdgeTableRows) return true;
  for (int32_t i = 0; i < n; ++i) WalkEdge(current[i], current[i + 1]);
  FillSpans(face, top, bottom);
  return true;
}
