// The z-buffered mesh renderer: set-up, rotation, environment mapping, clipping,
// scan conversion and the depth test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/MeshRenderer.h"

namespace {

constexpr int32_t W = 320;
constexpr int32_t H = 200;
constexpr uint16_t Background = 0x1234;

int32_t Depth(int32_t units) { return units << 16; }

// A renderer set up as start-up does it, a target frame and a few corners that the
// tests place in screen space directly.
class Renderer320 : public ::testing::Test {
 protected:
  void SetUp() override {
    InitRenderer(W, H);
    ClearDepth();
    SetViewport(W, H);
    SetClip(0, 0, W - 1, H - 1, 40);
    target.assign(W * H, Background);
    texture.resize(256 * 256);
    for (int32_t i = 0; i < 256 * 256; ++i) texture[i] = static_cast<uint16_t>(i);
  }

  struct Corner {
    int32_t x, y, depthUnits;
    int32_t u = 0, v = 0;
  };

  // A face of up to 8 corners in screen space.
  EnvFace MakeFace(std::initializer_list<Corner> list, uint8_t mode, uint16_t colour = 0) {
    EnvFace face;
    face.mode = mode;
    face.colour = colour;
    face.target = target.data();
    face.texture = texture.data();
    int32_t i = 0;
    for (const Corner& c : list) {
      EnvCorner& corner = corners[next++ % corners.size()];
      corner.screenX = c.x;
      corner.screenY = c.y;
      corner.depth = Depth(c.depthUnits);
      face.corners[i] = &corner;
      face.u[i] = c.u;
      face.v[i] = c.v;
      ++i;
    }
    face.count = static_cast<uint8_t>(i);
    return face;
  }

  uint16_t At(int32_t x, int32_t y) const { return target[y * W + x]; }

  std::vector<uint16_t> target;
  std::vector<uint16_t> texture;
  std::array<EnvCorner, 64> corners{};
  size_t next = 0;
};

TEST(RendererSetUp, ViewportThenClipAndRefusedSizes) {
  InitRenderer(W, H);
  EXPECT_EQ(Renderer.screenWidth, W);
  EXPECT_EQ(Renderer.screenHeight, H);
  ASSERT_TRUE(SetViewport(320, 200));
  EXPECT_EQ(Renderer.clipLeft, 0);
  EXPECT_EQ(Renderer.clipTop, 0);
  EXPECT_EQ(Renderer.clipRight, 319);
  EXPECT_EQ(Renderer.clipBottom, 199);
  EXPECT_EQ(Renderer.nearDistance, 1);
  EXPECT_EQ(Renderer.centreX, 160);
  EXPECT_EQ(Renderer.centreY, 100);
  EXPECT_TRUE(SetClip(0, 0, 319, 199, 40));
  EXPECT_EQ(Renderer.nearDistance, 40);

  // Refused sizes fall back to the screen and keep the clip rectangle and near.
  SetClip(5, 6, 300, 190, 40);
  const std::array<std::array<int32_t, 2>, 4> refused = {{{321, 200}, {320, 201}, {-1, 200}, {320, -1}}};
  for (const auto& size : refused) {
    SetViewport(100, 50);
    SetClip(5, 6, 300, 190, 40);
    EXPECT_FALSE(SetViewport(size[0], size[1])) << size[0] << " x " << size[1];
    EXPECT_EQ(Renderer.viewWidth, 320);
    EXPECT_EQ(Renderer.viewHeight, 200);
    EXPECT_EQ(Renderer.centreX, 160);
    EXPECT_EQ(Renderer.centreY, 100);
    EXPECT_EQ(Renderer.clipLeft, 5);
    EXPECT_EQ(Renderer.clipTop, 6);
    EXPECT_EQ(Renderer.clipRight, 300);
    EXPECT_EQ(Renderer.clipBottom, 190);
    EXPECT_EQ(Renderer.nearDistance, 40);
  }
}

TEST(RendererSetUp, DefaultScreenAndAngleTables) {
  InitRenderer(0, 0);
  EXPECT_EQ(Renderer.screenWidth, 1600);
  EXPECT_EQ(Renderer.screenHeight, 1400);
  ClearDepth();
  EXPECT_EQ(EnvDepthBuffer[1600 * 1400 - 1], EnvDepthFar);
  InitRenderer(W, H);
  EXPECT_EQ(AngleSin[0], 0.0f);
  EXPECT_EQ(AngleCos[0], 1.0f);
  EXPECT_EQ(AngleSin[16384], 1.0f);
  EXPECT_EQ(AngleCos[32768], -1.0f);
  EXPECT_FLOAT_EQ(AngleSin[8192], static_cast<float>(std::sqrt(0.5)));
  EXPECT_NEAR(AngleCos[16384], 0.0f, 1e-7f);
}

TEST(RendererObjects, TurnWrapsAndMoveAdds) {
  EnvObject o;
  o.angleA = 65535;
  o.angleB = 10;
  o.angleC = 65000;
  TurnObject(o, 1, 65535, 1000);
  EXPECT_EQ(o.angleA, 0);
  EXPECT_EQ(o.angleB, 9);
  EXPECT_EQ(o.angleC, 464);
  MoveObject(o, 1.5f, -2.0f, 4.0f);
  MoveObject(o, 0.0f, 0.0f, 4.0f);
  EXPECT_EQ(o.positionX, 1.5f);
  EXPECT_EQ(o.positionY, -2.0f);
  EXPECT_EQ(o.positionZ, 8.0f);
}

TEST(RendererObjects, RotationIsRzRxRy) {
  InitRenderer(W, H);
  using M = std::array<std::array<double, 3>, 3>;
  const auto mul = [](const M& a, const M& b) {
    M r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
  };
  const std::array<std::array<uint16_t, 3>, 5> cases = {
      {{1000, 0, 0}, {0, 20000, 0}, {0, 0, 40000}, {12345, 54321, 777}, {65535, 1, 32768}}};
  for (const auto& angles : cases) {
    EnvObject o;
    o.angleA = angles[0];
    o.angleB = angles[1];
    o.angleC = angles[2];
    const double sa = AngleSin[o.angleA], ca = AngleCos[o.angleA];
    const double sb = AngleSin[o.angleB], cb = AngleCos[o.angleB];
    const double sc = AngleSin[o.angleC], cc = AngleCos[o.angleC];
    const M ry = {{{ca, 0, sa}, {0, 1, 0}, {-sa, 0, ca}}};
    const M rx = {{{1, 0, 0}, {0, cb, -sb}, {0, sb, cb}}};
    const M rz = {{{cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1}}};
    const M expected = mul(mul(rz, rx), ry);
    const EnvMatrix r = EnvRotation(o);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(r.m[i][j], expected[i][j], 1e-6) << angles[0] << " " << angles[1] << " " << angles[2];
  }
  // Single-axis turns keep the row of their axis exactly.
  EnvObject o;
  o.angleA = 5000;
  EnvMatrix r = EnvRotation(o);
  EXPECT_EQ((std::array<float, 3>{r.m[1][0], r.m[1][1], r.m[1][2]}), (std::array<float, 3>{0, 1, 0}));
  o = EnvObject{};
  o.angleB = 5000;
  r = EnvRotation(o);
  EXPECT_EQ((std::array<float, 3>{r.m[0][0], r.m[0][1], r.m[0][2]}), (std::array<float, 3>{1, 0, 0}));
  o = EnvObject{};
  o.angleC = 5000;
  r = EnvRotation(o);
  EXPECT_EQ((std::array<float, 3>{r.m[2][0], r.m[2][1], r.m[2][2]}), (std::array<float, 3>{0, 0, 1}));
}

TEST(RendererObjects, NormalsOfFacesAndCorners) {
  // Two triangles sharing the edge 0-1, one degenerate triangle, and corner 5 unused.
  std::array<EnvCorner, 6> c{};
  const std::array<std::array<float, 3>, 6> p = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {9, 9, 9}}};
  for (size_t i = 0; i < c.size(); ++i) {
    c[i].x = p[i][0];
    c[i].y = p[i][1];
    c[i].z = p[i][2];
  }
  std::array<EnvFace, 3> f{};
  const std::array<std::array<int, 3>, 3> idx = {{{0, 1, 2}, {0, 3, 1}, {0, 1, 4}}};
  for (size_t i = 0; i < f.size(); ++i) {
    f[i].count = 3;
    for (int k = 0; k < 3; ++k) f[i].corners[k] = &c[idx[i][k]];
  }
  EnvObject o;
  o.corners = c.data();
  o.faces = f.data();
  o.cornerCount = 6;
  o.faceCount = 3;
  ComputeNormals(o);
  // (A - B) x (A - C): (-1, 0, 0) x (0, -1, 0) = (0, 0, 1).
  EXPECT_EQ(f[0].normalX, 0.0f);
  EXPECT_EQ(f[0].normalY, 0.0f);
  EXPECT_EQ(f[0].normalZ, 1.0f);
  EXPECT_EQ(f[1].normalY, 1.0f);  // (0, 0, -1) x (-1, 0, 0)
  // The degenerate face gets (0, 0, 0) thanks to the 0.001 added to its length.
  EXPECT_EQ(f[2].normalX, 0.0f);
  EXPECT_EQ(f[2].normalY, 0.0f);
  EXPECT_EQ(f[2].normalZ, 0.0f);
  // Corner 0 is used by all three faces: the mean, not re-normalised.
  EXPECT_EQ(c[0].faceCount, 3);
  EXPECT_FLOAT_EQ(c[0].normalY, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c[0].normalZ, 1.0f / 3.0f);
  EXPECT_EQ(c[2].faceCount, 1);
  EXPECT_EQ(c[2].normalZ, 1.0f);
  EXPECT_EQ(c[5].faceCount, 0);
  EXPECT_EQ(c[5].normalX, 0.0f);
  EXPECT_EQ(c[5].normalZ, 0.0f);
}

TEST(RendererObjects, EnvironmentCoordinatesFromNormals) {
  InitRenderer(W, H);
  SetViewport(W, H);
  struct Case {
    float nx, ny, nz;
    int32_t u, v;
  };
  const std::array<Case, 6> cases = {{{0, 0, 1, 128, 128},
                                      {0, 0, -1, 128, 128},
                                      {1, 0, 0, 0, 128},
                                      {-1, 0, 0, 256, 128},
                                      {0, 1, 0, 128, 0},
                                      {0.5f, -0.25f, 0, 64, 160}}};
  for (const Case& k : cases) {
    EnvCorner corner;
    corner.z = 100.0f;
    corner.normalX = k.nx;
    corner.normalY = k.ny;
    corner.normalZ = k.nz;
    EnvObject o;
    o.corners = &corner;
    o.cornerCount = 1;
    DrawEnvObject(o);
    EXPECT_EQ(corner.u, k.u) << k.nx << " " << k.ny << " " << k.nz;
    EXPECT_EQ(corner.v, k.v) << k.nx << " " << k.ny << " " << k.nz;
  }
}

TEST(RendererObjects, ProjectionAndLimitedCoordinates) {
  InitRenderer(W, H);
  SetViewport(W, H);
  std::array<EnvCorner, 5> c{};
  const std::array<std::array<float, 3>, 5> p = {
      {{10, -20, 100}, {-10, 20, 100}, {5, 5, 0}, {5, -5, 1e-30f}, {100, 0, -50}}};
  for (size_t i = 0; i < c.size(); ++i) {
    c[i].x = p[i][0];
    c[i].y = p[i][1];
    c[i].z = p[i][2];
  }
  EnvObject o;
  o.corners = c.data();
  o.cornerCount = 5;
  o.positionZ = 0.0f;
  DrawEnvObject(o);
  // 10 * 256 / 100 = 25.6 and -20 * 256 / 100 = -51.2, truncated toward zero.
  EXPECT_EQ(c[0].screenX, 160 + 25);
  EXPECT_EQ(c[0].screenY, 100 - 51);
  EXPECT_EQ(c[0].depth, Depth(100));
  EXPECT_EQ(c[1].screenX, 160 - 25);
  EXPECT_EQ(c[1].screenY, 100 + 51);
  // At or right in front of the viewer the coordinates stop at 2^30.
  EXPECT_EQ(c[2].screenX, 160 + (1 << 30));
  EXPECT_EQ(c[2].depth, 0);
  EXPECT_EQ(c[3].screenX, 160 + (1 << 30));
  EXPECT_EQ(c[3].screenY, 100 - (1 << 30));
  // Behind the viewer the corner is mirrored.
  EXPECT_EQ(c[4].screenX, 160 - 512);
  EXPECT_EQ(c[4].depth, Depth(-50));
}

TEST_F(Renderer320, FlatTriangleFillsInsideOnly) {
  EnvFace face = MakeFace({{50, 20, 100}, {250, 100, 100}, {50, 180, 100}}, EnvModeFlat, 0xF800);
  EXPECT_TRUE(DrawPolygon(face));
  EXPECT_EQ(At(50, 20), 0xF800);
  EXPECT_EQ(At(50, 180), 0xF800);
  EXPECT_EQ(At(100, 100), 0xF800);
  EXPECT_EQ(At(250, 100), 0xF800);
  EXPECT_EQ(At(49, 100), Background);
  EXPECT_EQ(At(251, 100), Background);
  EXPECT_EQ(At(60, 19), Background);
  EXPECT_EQ(At(200, 40), Background);
  EXPECT_EQ(EnvDepthBuffer[100 * W + 100], Depth(100));
}

TEST_F(Renderer320, ModesOtherThanFlatAndTexturedDrawNothing) {
  for (uint8_t mode : {uint8_t{1}, uint8_t{3}, uint8_t{255}}) {
    EnvFace face = MakeFace({{50, 20, 100}, {250, 100, 100}, {50, 180, 100}}, mode, 0xF800);
    EXPECT_EQ(DrawPolygon(face), mode == 1) << int(mode);
  }
  EXPECT_EQ(At(100, 100), Background);
}

TEST_F(Renderer320, ClipRectangleKeepsWritesInside) {
  SetClip(10, 20, 300, 180, 1);
  // A triangle far larger than the view, crossing all four sides.
  EnvFace face = MakeFace({{-500, -400, 100}, {900, 100, 100}, {-500, 700, 100}}, EnvModeFlat, 0x07E0);
  DrawPolygon(face);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const bool inside = x >= 10 && x <= 300 && y >= 20 && y <= 180;
      ASSERT_EQ(At(x, y), inside ? 0x07E0 : Background) << x << ", " << y;
    }
  }
}

TEST_F(Renderer320, FacesOnlyOnTheBorderAreSkipped) {
  // Corners on the clip rectangle's border do not count as inside, even though the
  // triangle covers the middle of the view.
  EnvCorner* c = corners.data();
  const auto place = [&](int32_t i, int32_t x, int32_t y) {
    c[i].x = static_cast<float>(x - 160);
    c[i].y = static_cast<float>(y - 100);
    c[i].z = 256.0f;  // projects one unit to one pixel
  };
  place(0, 0, 0);
  place(1, 319, 100);
  place(2, 0, 199);
  EnvFace face;
  face.count = 3;
  face.mode = EnvModeFlat;
  face.colour = 0xFFFF;
  face.target = target.data();
  for (int k = 0; k < 3; ++k) face.corners[k] = &c[k];
  EnvObject o;
  o.corners = c;
  o.cornerCount = 3;
  o.faces = &face;
  o.faceCount = 1;
  DrawEnvObject(o);
  EXPECT_EQ(c[1].screenX, 319);
  EXPECT_EQ(At(100, 100), Background);
  // One corner strictly inside: drawn, and the border corners clip as inside.
  place(0, 1, 1);
  DrawEnvObject(o);
  EXPECT_EQ(At(100, 100), 0xFFFF);
  EXPECT_EQ(At(0, 199), 0xFFFF);
}

TEST_F(Renderer320, DepthTestIsUnsignedGreaterOrEqual) {
  struct Case {
    int32_t stored;   // depth already in the buffer
    int32_t units;    // the face's depth
    bool drawn;
  };
  const std::array<Case, 5> cases = {{{Depth(100), 100, true},   // equal: the later face wins
                                      {Depth(100), 99, true},
                                      {Depth(100), 101, false},
                                      {-5, 1000, true},          // a negative depth is far, unsigned
                                      {EnvDepthFar, 30000, true}}};
  for (const Case& k : cases) {
    target[100 * W + 100] = Background;
    EnvDepthBuffer[100 * W + 100] = k.stored;
    EnvFace face = MakeFace({{90, 90, k.units}, {110, 100, k.units}, {90, 110, k.units}}, EnvModeFlat, 0x001F);
    DrawPolygon(face);
    EXPECT_EQ(At(100, 100), k.drawn ? 0x001F : Background) << k.stored << " vs " << k.units;
  }
}

TEST_F(Renderer320, NearCutShowsTheFaceBehind) {
  EnvFace back = MakeFace({{0, 0, 200}, {319, 0, 200}, {319, 199, 200}, {0, 199, 200}}, EnvModeFlat, 0x0001);
  DrawPolygon(back);
  // Depth runs from 20 at x = 50 to 60 at x = 250, reaching 40 at x = 150.
  EnvFace front = MakeFace({{50, 50, 20}, {250, 50, 60}, {250, 150, 60}, {50, 150, 20}}, EnvModeFlat, 0xF800);
  DrawPolygon(front);
  EXPECT_EQ(At(100, 100), 0x0001);
  EXPECT_EQ(At(148, 100), 0x0001);
  EXPECT_EQ(At(152, 100), 0xF800);
  EXPECT_EQ(At(249, 60), 0xF800);
  EXPECT_GE(EnvDepthBuffer[100 * W + 152], Depth(40));
  // Cut corners get exactly the near distance.
  EXPECT_EQ(EnvDepthBuffer[100 * W + 150] >> 16, 40);
}

TEST_F(Renderer320, OnePixelSpanAndTexelsInsideTheTexture) {
  // The top row of this triangle is a span of one pixel with the first corner's values.
  EnvFace face = MakeFace({{100, 50, 100, 10, 20}, {104, 54, 100, 30, 40}, {96, 54, 100, 50, 60}},
                          EnvModeTextured);
  DrawPolygon(face);
  EXPECT_EQ(At(100, 50), 20 * 256 + 10);
  EXPECT_EQ(At(99, 50), Background);
  EXPECT_EQ(At(101, 50), Background);
  // Coordinate 256 reads the last column and row.
  EnvFace edge = MakeFace({{10, 10, 100, 256, 256}, {40, 10, 100, 256, 256}, {10, 40, 100, 256, 256}},
                          EnvModeTextured);
  DrawPolygon(edge);
  EXPECT_EQ(At(15, 15), 255 * 256 + 255);
}

TEST_F(Renderer320, CoordinatesFromCallersStayInsideTheTexture) {
  // Texture coordinates far outside 0..256 and depths of both signs (a negative near
  // distance lets them through) are stepped without overflow, and every fetch
  // stays inside the 256 x 256 texture.
  SetClip(0, 0, 319, 199, -32768);
  EnvFace face = MakeFace({{10, 10, -32000, 100000, -70000}, {300, 11, 32000, -100000, 70000},
                           {20, 190, 32000, 65535, 40000}},
                          EnvModeTextured);
  DrawPolygon(face);
  EXPECT_NE(At(100, 60), Background);
}

TEST_F(Renderer320, RowsWithoutEdgesDrawNothing) {
  // Leave edge entries behind in rows 20..180.
  EnvFace big = MakeFace({{50, 20, 100}, {250, 100, 100}, {50, 180, 100}}, EnvModeFlat, 0xF800);
  DrawPolygon(big);
  target.assign(W * H, Background);
  ClearDepth();
  const std::array<EnvFace, 3> empty = {
      MakeFace({{60, 100, 100}, {200, 100, 100}, {120, 100, 100}}, EnvModeFlat, 0xFFFF),  // one row
      MakeFace({{100, 100, 100}}, EnvModeFlat, 0xFFFF),                                    // one corner
      MakeFace({{60, 60, 10}, {200, 60, 10}, {120, 120, 10}}, EnvModeFlat, 0xFFFF)};       // all too near
  for (EnvFace f : empty) DrawPolygon(f);
  for (uint16_t p : target) ASSERT_EQ(p, Background);
}

TEST_F(Renderer320, ObjectReachingBehindTheViewer) {
  // One corner in view, one at the viewer's plane, one behind it: the near pass
  // removes what the projection cannot show, without overflow.
  std::array<EnvCorner, 3> c{};
  const std::array<std::array<float, 3>, 3> p = {{{0, 0, 200}, {50, 30, 0}, {-80, 60, -100}}};
  for (int i = 0; i < 3; ++i) {
    c[i].x = p[i][0];
    c[i].y = p[i][1];
    c[i].z = p[i][2];
  }
  EnvFace face;
  face.count = 3;
  face.mode = EnvModeFlat;
  face.colour = 0x7777;
  face.target = target.data();
  for (int k = 0; k < 3; ++k) face.corners[k] = &c[k];
  EnvObject o;
  o.corners = c.data();
  o.cornerCount = 3;
  o.faces = &face;
  o.faceCount = 1;
  DrawEnvObject(o);
  EXPECT_EQ(At(160, 100), 0x7777);
  for (int32_t i = 0; i < W * H; ++i) {
    if (target[i] == 0x7777) {
      ASSERT_GE(EnvDepthBuffer[i], Depth(40));
    }
  }
}

}  // namespace

namespace {

TEST(RendererSteps, DivisionsAreExactTruncation) {
  InitRenderer(320, 200);
  std::vector<int64_t> dividends = {0, 1, -1, INT32_MAX, INT32_MIN, int64_t{1} << 33, -(int64_t{1} << 33)};
  uint32_t x = 12345;
  for (int i = 0; i < 200; ++i) {
    x = x * 1103515245u + 12345u;
    dividends.push_back(static_cast<int32_t>(x));
    dividends.push_back(static_cast<int32_t>(x) >> (i % 31));
  }
  for (int32_t d = 1; d <= 1700; ++d) {
    for (int64_t a : dividends) {
      // Exact multiples and their neighbours are where a reciprocal goes wrong.
      const int64_t m = (a / d) * d;
      for (int64_t b : {a, m, m + 1, m - 1}) {
        ASSERT_EQ(DivideExactly(b, d), static_cast<int32_t>(b / d)) << b << " / " << d;
      }
    }
  }
}

}  // namespace
