// Geometry (matrices, camera, projection) and the polygon filler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assets/Tables.h"
#include "engine3d/Engine3D.h"
#include "writers/Object3DWriter.h"

namespace {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSinCosTables();
    InitEngine(320, 200, 16);
    SetCameraAngles(0, 0, 0);
    SetCameraPosition(0, 0, 0);
    ClearDepthBuffer();
    std::memset(ColourPixels(), 0, EnginePixels * 2);
    // A texture whose texel tells its own row and column.
    for (int32_t i = 0; i < 65536; ++i) TextureSet[0][i] = static_cast<uint16_t>(i == 0 ? 1 : i);
  }

  // A face over three camera-space points, slots in the order given.
  Face3D Face(Vertex3D* v, const float (&points)[3][3], int16_t texel = 0) {
    Face3D face;
    for (int32_t k = 0; k < 3; ++k) {
      v[k].cameraX = points[k][0];
      v[k].cameraY = points[k][1];
      v[k].cameraZ = points[k][2];
      face.vertex[k] = &v[k];
      face.u[k] = texel;
      face.v[k] = 0;
    }
    face.texture = TextureSet[0];
    return face;
  }

  static int32_t DrawnPixels() {
    int32_t n = 0;
    for (int32_t i = 0; i < EnginePixels; ++i) n += DepthValues()[i] != DepthClearValue;
    return n;
  }
  static uint32_t NearestDepth() {
    uint32_t d = DepthClearValue;
    for (int32_t i = 0; i < EnginePixels; ++i) d = std::min(d, DepthValues()[i]);
    return d;
  }

  Vertex3D v_[3];
};

bool SameMatrix(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(RenderTest, RotationAnglesAreWholeTurns) {
  Matrix a, b;
  RotationFromAngles(-90, 0, 0, a);
  RotationFromAngles(270, 0, 0, b);
  EXPECT_TRUE(SameMatrix(a, b));
  RotationFromAngles(450, 0, 0, a);
  RotationFromAngles(90, 0, 0, b);
  EXPECT_TRUE(SameMatrix(a, b));
  // The tables are built with 3.14: sin 90 is not quite 1.
  EXPECT_EQ(b.m[1][2], static_cast<float>(SinTable[90]));
  EXPECT_LT(b.m[1][2], 1.0f);
  RotationFromAngles(0, 0, 0, a);
  EXPECT_TRUE(SameMatrix(a, IdentityMatrix()));
}

TEST_F(RenderTest, CameraAnglesAreBroughtIntoRange) {
  SetCameraAngles(725.0f, -30.0f, 360.0f);
  const Matrix first = Camera.rotation;
  SetCameraAngles(5.0f, 330.0f, 360.0f);
  EXPECT_TRUE(SameMatrix(first, Camera.rotation));
  // Angles no turn brings into range do not hang the camera.
  SetCameraAngles(INFINITY, 3e30f, NAN);
}

TEST_F(RenderTest, ModelPointsReachCameraSpace) {
  // Turned 90 degrees about y, a point on +z goes to +x (nearly: 3.14).
  Matrix m;
  SetCameraPosition(1, 2, 3);
  ModelToCamera(0, 90, 0, 10, 20, 30, m);
  Vertex3D v;
  v.modelZ = 1;
  TransformVertex(m, v);
  EXPECT_NEAR(v.cameraX, 10 - 1 + 1, 1e-5);
  EXPECT_NEAR(v.cameraY, 18, 1e-5);
  EXPECT_NEAR(v.cameraZ, 27, 1e-3);
  // A point landing exactly on z = 0 gets 0.1.
  SetCameraPosition(0, 0, 5);
  ModelToCamera(0, 0, 0, 0, 0, 5, m);
  Vertex3D at;
  TransformVertex(m, at);
  EXPECT_EQ(at.cameraZ, 0.1f);
}

TEST_F(RenderTest, Projection) {
  const ScreenPoint centre = ProjectPoint(0, 0, 10);
  EXPECT_EQ(centre.column, 160);
  EXPECT_EQ(centre.row, 100);
  EXPECT_EQ(centre.depth, 655360u);
  EXPECT_EQ(ProjectPoint(10, 0, 10).column, 416);
  EXPECT_EQ(ProjectPoint(-10, -5, 10).row, -28);
  EXPECT_EQ(ProjectPoint(0, 0, 40000).depth, 0x80000000u);  // beyond 32 bits signed
}

// At camera z = 256 a point (x, y) lands on column x + 160, row y + 100.
TEST_F(RenderTest, FrontFacesDrawAndBackFacesDoNot) {
  const float front[3][3] = {{-50, -50, 256}, {50, -50, 256}, {0, 50, 256}};
  DrawFace(Face(v_, front));
  const int32_t drawn = DrawnPixels();
  EXPECT_GT(drawn, 4000);
  ClearDepthBuffer();
  const float back[3][3] = {{50, -50, 256}, {-50, -50, 256}, {0, 50, 256}};
  DrawFace(Face(v_, back));
  EXPECT_EQ(DrawnPixels(), 0);
  // Seen from behind and partly off screen: nothing either.
  const float backOff[3][3] = {{500, -50, 256}, {-50, -50, 256}, {0, 50, 256}};
  DrawFace(Face(v_, backOff));
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(RenderTest, NearPlaneClipping) {
  // All three nearer than 5: nothing.
  const float near[3][3] = {{-1, -1, 4}, {1, -1, 4.9f}, {0, 1, 3}};
  DrawFace(Face(v_, near));
  EXPECT_EQ(DrawnPixels(), 0);
  // One vertex nearer: the new vertices lie on z = 5 exactly.
  const float one[3][3] = {{-4, -2, 40}, {4, -2, 40}, {0, 1, 1}};
  DrawFace(Face(v_, one));
  EXPECT_GT(DrawnPixels(), 0);
  EXPECT_EQ(NearestDepth(), 5u * 65536u);
  // Two vertices nearer (the triangle stays a triangle) still draws its far part.
  ClearDepthBuffer();
  const float two[3][3] = {{-20, -20, 1}, {20, -20, 1}, {0, 20, 40}};
  DrawFace(Face(v_, two));
  EXPECT_GT(DrawnPixels(), 0);
  EXPECT_GE(NearestDepth(), 5u * 65536u);
}

TEST_F(RenderTest, ScreenEdgeCrossingsKeepTheDepthUnsigned) {
  // Two corners at z 30000 on screen, one at z 40000 off screen, whose depth
  // (40000 x 65536) does not fit 31 bits and is marked 0x80000000. The crossings with
  // the screen's edge lie between the far corner and a near one: deeper than z 30000,
  // here about z 31150 (left: t = 224 / 384 of the way from 0x80000000 to
  // 30000 x 65536; right: 225 / 384; top: 156 / 256; bottom: 157 / 256).
  const struct {
    const char* edge;
    float far[3], nearA[3], nearB[3];
    bool (*onEdge)(int32_t x, int32_t y);
  } cases[] = {
      {"left", {-60000, 0, 40000}, {0, -3000, 30000}, {0, 3000, 30000}, [](int32_t x, int32_t) { return x == 0; }},
      {"right", {60000, 0, 40000}, {0, -3000, 30000}, {0, 3000, 30000}, [](int32_t x, int32_t) { return x == 319; }},
      {"top", {0, -40000, 40000}, {-3000, 0, 30000}, {3000, 0, 30000}, [](int32_t, int32_t y) { return y == 0; }},
      {"bottom", {0, 40000, 40000}, {-3000, 0, 30000}, {3000, 0, 30000}, [](int32_t, int32_t y) { return y == 199; }},
  };
  constexpr uint32_t Near = 30000u * 65536u, EdgeLow = 31000u * 65536u, EdgeHigh = 31200u * 65536u;
  for (const auto& c : cases) {
    ClearDepthBuffer();
    // Both windings: one of them faces the viewer.
    const float p[3][3] = {{c.far[0], c.far[1], c.far[2]},
                              {c.nearA[0], c.nearA[1], c.nearA[2]},
                              {c.nearB[0], c.nearB[1], c.nearB[2]}};
    const float q[3][3] = {{c.far[0], c.far[1], c.far[2]},
                              {c.nearB[0], c.nearB[1], c.nearB[2]},
                              {c.nearA[0], c.nearA[1], c.nearA[2]}};
    Vertex3D w[3];
    DrawFace(Face(v_, p));
    DrawFace(Face(w, q));
    EXPECT_GT(DrawnPixels(), 100) << c.edge;
    EXPECT_GE(NearestDepth(), Near) << c.edge;
    int32_t onEdge = 0;
    for (int32_t y = 0; y < EngineHeight; ++y) {
      for (int32_t x = 0; x < EngineWidth; ++x) {
        const uint32_t d = DepthValues()[y * EngineWidth + x];
        if (d == DepthClearValue || !c.onEdge(x, y)) continue;
        ++onEdge;
        EXPECT_TRUE(d >= EdgeLow && d <= EdgeHigh) << c.edge << " " << x << "," << y << ": z " << d / 65536.0;
      }
    }
    EXPECT_GT(onEdge, 0) << c.edge;
  }
}

TEST_F(RenderTest, FullScreenTriangleFillsEveryPixel) {
  const float big[3][3] = {{-2000, -2000, 256}, {2000, -2000, 256}, {0, 3000, 256}};
  DrawFace(Face(v_, big));
  EXPECT_EQ(DrawnPixels(), 64000);
  for (int32_t i = 0; i < EnginePixels; ++i) ASSERT_EQ(DepthValues()[i], 256u * 65536u);
  // Farther than what is there: nothing changes.
  const float far[3][3] = {{-2000, -2000, 300}, {2000, -2000, 300}, {0, 3000, 300}};
  Vertex3D w[3];
  DrawFace(Face(w, far, 9));
  for (int32_t i = 0; i < EnginePixels; ++i) ASSERT_EQ(ColourPixels()[i], 1);
}

TEST_F(RenderTest, EqualDepthLaterFaceWins) {
  const float tri[3][3] = {{-50, -50, 256}, {50, -50, 256}, {0, 50, 256}};
  DrawFace(Face(v_, tri, 5));
  EXPECT_EQ(ColourPixels()[100 * 320 + 160], 5);
  Vertex3D w[3];
  DrawFace(Face(w, tri, 7));
  EXPECT_EQ(ColourPixels()[100 * 320 + 160], 7);
}

TEST_F(RenderTest, OnePixelSpanAndTexelAddressing) {
  // Apex at (160, 50): its row is a span of one pixel.
  Vertex3D v[3];
  Face3D face = Face(v, {{0, -50, 256}, {40, 30, 256}, {-40, 30, 256}});
  face.u[0] = 17;
  face.v[0] = 3;
  DrawFace(face);
  int32_t inRow = 0;
  for (int32_t x = 0; x < 320; ++x) inRow += DepthValues()[50 * 320 + x] != DepthClearValue;
  EXPECT_EQ(inRow, 1);
  EXPECT_EQ(ColourPixels()[50 * 320 + 160], 3 * 256 + 17);
  EXPECT_EQ(DepthValues()[50 * 320 + 160], 256u * 65536u);
}

TEST_F(RenderTest, PolygonFlatOnOneRowDrawsNothing) {
  // A wide face leaves its ends in the edge tables at row 0.
  const float wide[3][3] = {{-2000, -100, 256}, {2000, -100, 256}, {0, 300, 256}};
  DrawFace(Face(v_, wide, 5));
  ClearDepthBuffer();
  // A face above the screen whose tip touches row 0: clipped, it lies on that row.
  Vertex3D w[3];
  const float tip[3][3] = {{-100, -300, 256}, {100, -300, 256}, {0, -100, 256}};
  DrawFace(Face(w, tip, 9));
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(RenderTest, ObjectsWithSubObjects) {
  // A triangle wound towards the viewer in the file's own terms (y up), twice: as
  // the main mesh and as a sub-object, which sits at its position plus the parent's.
  ObjectMesh mesh;
  mesh.vertices = {{-10, 10, 0, {}}, {10, 10, 0, {}}, {0, -10, 0, {}}};
  ObjectFace f;
  f.a = 0;
  f.b = 2;
  f.c = 1;
  mesh.faces = {f};
  const std::vector<uint8_t> bytes = WriteObject3D({mesh, mesh});
  Object3D o;
  ParseObject3D(o, bytes.data(), bytes.size());
  ASSERT_EQ(o.subObjectCount, 1);
  o.z = 100;
  o.ax = -360;
  o.subObjects[0].x = 30;
  o.subObjects[0].ay = 725;
  DrawObject(o);
  EXPECT_EQ(o.ax, 0);                // angles are reduced and written back
  EXPECT_EQ(o.subObjects[0].ay, 5);
  EXPECT_NE(DepthValues()[100 * 320 + 160], DepthClearValue);
  EXPECT_NE(DepthValues()[100 * 320 + 160 + 77], DepthClearValue);  // 30 x 256 / 100
  EXPECT_EQ(DepthValues()[100 * 320 + 160 + 38], DepthClearValue);  // the gap between
}

}  // namespace
