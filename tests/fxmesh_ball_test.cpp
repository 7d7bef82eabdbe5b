// The spiked ball and tunnel part: the ball's mesh, the tunnel, the overlays and
// the frame step's use of ticks and sync values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "assets/Pictures.h"
#include "effects/MeshRenderer.h"
#include "effects/SphereTunnel.h"
#include "effects/SpikedBall.h"
#include "effects/TunnelTable.h"

namespace {

float Radius(const float* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

TEST(SpikedBallMesh, SubdividedIcosahedronWithSpikes) {
  // Closed and consistently wound: every directed edge appears once, and its
  // reverse once.
  std::map<std::pair<int32_t, int32_t>, int32_t> directed;
  std::vector<std::set<int32_t>> neighbours(SpikedBallCorners);
  for (const auto& f : SpikedBallFaceTable) {
    for (int k = 0; k < 3; ++k) {
      const int32_t a = f[k], b = f[(k + 1) % 3];
      ASSERT_GE(a, 0);
      ASSERT_LT(a, SpikedBallCorners);
      ++directed[{a, b}];
      neighbours[a].insert(b);
      neighbours[b].insert(a);
    }
  }
  EXPECT_EQ(directed.size(), 960u);
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
  }
  for (int32_t i = 0; i < SpikedBallCorners; ++i) {
    EXPECT_EQ(neighbours[i].size(), i < 12 ? 5u : 6u) << "corner " << i;
  }

  const std::set<int32_t> spikes = {0, 11, 14, 52, 61, 95, 106, 109, 113, 117, 129, 135, 138, 148, 158, 161};
  for (int32_t i = 0; i < SpikedBallCorners; ++i) {
    const float r = Radius(SpikedBallCornerTable[i]);
    if (spikes.count(i)) {
      EXPECT_GE(r, 110.0f) << i;
      EXPECT_LE(r, 121.4f) << i;
    } else {
      EXPECT_GE(r, 76.3f) << i;
      EXPECT_LE(r, 79.7f) << i;
    }
  }
  EXPECT_EQ(SpikedBallCornerTable[0][1], -121.29193f);
  EXPECT_EQ(SpikedBallCornerTable[3][2], 42.57283f);
  const std::array<std::array<int32_t, 3>, 4> first = {{{0, 12, 15}, {12, 13, 102}, {12, 102, 15}, {15, 102, 16}}};
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(SpikedBallFaceTable[f][k], first[f][k]);
  }
}

TEST(SpikedBallMesh, BuiltObjectHasOutwardNormals) {
  std::vector<uint16_t> texture(65536), target(64000);
  BuildSpikedBall(texture.data(), target.data());
  EXPECT_EQ(SpikedBall.faceCount, 320);
  EXPECT_EQ(SpikedBall.cornerCount, 162);
  EXPECT_EQ(SpikedBall.angleA, 1);
  EXPECT_EQ(SpikedBall.angleB, 1);
  EXPECT_EQ(SpikedBall.angleC, 1);
  EXPECT_EQ(SpikedBall.positionZ, 90.0f);
  ComputeNormals(SpikedBall);
  for (int32_t f = 0; f < SpikedBall.faceCount; ++f) {
    const EnvFace& face = SpikedBall.faces[f];
    EXPECT_EQ(face.count, 3);
    EXPECT_EQ(face.mode, EnvModeTextured);
    EXPECT_EQ(face.texture, texture.data());
    EXPECT_EQ(face.target, target.data());
    float c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      c[0] += face.corners[k]->x;
      c[1] += face.corners[k]->y;
      c[2] += face.corners[k]->z;
    }
    EXPECT_GT(c[0] * face.normalX + c[1] * face.normalY + c[2] * face.normalZ, 0.0f) << "face " << f;
  }
  // Built again, the corner normals start from zero and come out the same.
  const float before = SpikedBall.corners[7].normalX;
  BuildSpikedBall(texture.data(), target.data());
  ComputeNormals(SpikedBall);
  EXPECT_EQ(SpikedBall.corners[7].normalX, before);
}

TEST(SphereTunnelDrawing, TunnelOffsetWrapsInsideTheTexture) {
  BuildTunnelTable(10000.0f, 4.0f);
  std::vector<uint16_t> texture(65536), target(64000);
  for (int32_t i = 0; i < 65536; ++i) texture[i] = static_cast<uint16_t>(i * 7 + 3);
  for (uint16_t offset : {uint16_t{0}, uint16_t{2052}, uint16_t{0xFFFF}}) {
    DrawTunnel(offset, texture.data(), target.data());
    for (int32_t i = 0; i < 64000; i += 97) {
      const uint16_t index = static_cast<uint16_t>(TunnelTable[i] + offset);
      ASSERT_EQ(target[i], texture[index]) << i << " offset " << offset;
    }
  }
}

TEST(SphereTunnelDrawing, OverlayBlendKeepsTheKeyAndAveragesTheRest) {
  struct Case {
    uint16_t frame, overlay, result;
  };
  const std::array<Case, 5> cases = {{
      {0x1234, 0xFFFF, 0x1234},  // the key leaves the frame exactly as it was
      {0xFFFF, 0x0000, 0x7BEF},  // black is averaged in like any colour
      {0xF800, 0x001F, 0x780F},
      {0x0821, 0x0821, 0x0000},  // each channel's lowest bit is dropped: no carries
      {0xFFDF, 0xFFDF, 0xF7DE},
  }};
  std::vector<uint16_t> overlay(64000), target(64000);
  for (size_t i = 0; i < 64000; ++i) {
    overlay[i] = cases[i % cases.size()].overlay;
    target[i] = cases[i % cases.size()].frame;
  }
  BlendOverlay(overlay.data(), target.data());
  for (size_t i = 0; i < 64000; ++i) {
    ASSERT_EQ(target[i], cases[i % cases.size()].result) << i;
  }
}

// The part's frame step on small pictures of its own.
class SphereTunnelFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    InitRenderer(320, 200);
    ClearDepth();
    SetViewport(320, 200);
    SetClip(0, 0, 319, 199, 40);
    BuildTunnelTable(10000.0f, 4.0f);
    env.resize(65536);
    eye.resize(65536);
    for (int32_t i = 0; i < 65536; ++i) {
      env[i] = static_cast<uint16_t>(i | 0x0821);
      eye[i] = static_cast<uint16_t>(i & 0xF7DE);
    }
    for (auto* g : {&gos1, &gos2, &gos3}) g->assign(64000, OverlayKey);
    gos1[0] = 0x0000;
    gos2[1] = 0x0000;
    gos3[2] = 0x0000;
    EnvPicture = env.data();
    EyePicture = eye.data();
    GosFrame1 = gos1.data();
    GosFrame2 = gos2.data();
    GosFrame3 = gos3.data();
    frame.assign(64000, Untouched);
  }
  void TearDown() override {
    EnvPicture = EyePicture = GosFrame1 = GosFrame2 = GosFrame3 = nullptr;
  }

  static constexpr uint16_t Untouched = 0x0001;  // neither a texel of env nor of eye
  std::vector<uint16_t> env, eye, gos1, gos2, gos3, frame;
};

TEST_F(SphereTunnelFrames, NoTickLeavesEverythingStill) {
  BeginSphereTunnel(frame.data(), 1000);
  DrawSphereTunnelFrame(1000, 0);
  EXPECT_EQ(SphereTunnel.ticks, 0);
  EXPECT_EQ(SpikedBall.angleA, 1);
  DrawSphereTunnelFrame(1004, SyncBallFlight);  // turns by 4 ticks, then sets the speed
  EXPECT_EQ(SphereTunnel.ticks, 4);
  EXPECT_EQ(SpikedBall.angleA, 1 + 512);
  EXPECT_EQ(SpikedBall.angleB, 1 + 1024);
  EXPECT_EQ(SpikedBall.angleC, 1 + 2048);
  EXPECT_EQ(SpikedBall.positionZ, 90.0f);
  EXPECT_EQ(SphereTunnel.speed, 4.0f);
  DrawSphereTunnelFrame(1006, 0);  // moves 8 units; the tunnel starts next frame
  EXPECT_EQ(SpikedBall.positionZ, 98.0f);
  EXPECT_EQ(SphereTunnel.tunnelOffset, 0);
  DrawSphereTunnelFrame(1007, 0);
  EXPECT_EQ(SphereTunnel.tunnelOffset, 2052);
  EXPECT_EQ(SpikedBall.positionZ, 102.0f);
  // The offset moved on after this frame's tunnel; from now on nothing moves.
  DrawSphereTunnelFrame(1007, 0);
  const std::vector<uint16_t> picture = frame;
  const EnvObject ball = SpikedBall;
  // The same tick (or a counter that has not moved on) draws the same frame.
  for (uint32_t t : {1007u, 1005u}) {
    DrawSphereTunnelFrame(t, 0);
    EXPECT_EQ(SphereTunnel.ticks, 0);
    EXPECT_EQ(SphereTunnel.tunnelOffset, 2052);
    EXPECT_EQ(SpikedBall.angleA, ball.angleA);
    EXPECT_EQ(SpikedBall.angleB, ball.angleB);
    EXPECT_EQ(SpikedBall.angleC, ball.angleC);
    EXPECT_EQ(SpikedBall.positionZ, ball.positionZ);
    EXPECT_EQ(frame, picture);
  }
  // The speed stays whatever sync values follow.
  DrawSphereTunnelFrame(1017, 81);
  EXPECT_EQ(SpikedBall.positionZ, 142.0f);
}

TEST_F(SphereTunnelFrames, TrailsBeforeTheFlightAndATunnelAfter) {
  BeginSphereTunnel(frame.data(), 0);
  // Before 64 nothing clears the frame: what the ball does not cover stays. (At its
  // place the ball's inside fills the view, so it is moved aside for this frame.)
  SpikedBall.positionX = 150.0f;
  DrawSphereTunnelFrame(1, 0);
  const auto untouched = std::count(frame.begin(), frame.end(), Untouched);
  EXPECT_GT(untouched, 1000);
  EXPECT_LT(untouched, 63000);
  EXPECT_EQ(frame[0], Untouched);
  SpikedBall.positionX = 0.0f;
  // Fly away for a while: the frame is then the tunnel with the small ball on it.
  DrawSphereTunnelFrame(2, SyncBallFlight);
  for (uint32_t t = 3; t < 120; ++t) DrawSphereTunnelFrame(t, 0);
  EXPECT_GT(SpikedBall.positionZ, 500.0f);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), Untouched), 0);
  EXPECT_EQ(frame[0], eye[static_cast<uint16_t>(TunnelTable[0] + SphereTunnel.tunnelOffset - 2052)]);
  // Overlays on 81, 82, 83 blend their one black pixel into the fresh tunnel.
  for (int32_t k = 0; k < 3; ++k) {
    const uint16_t offset = SphereTunnel.tunnelOffset;
    DrawSphereTunnelFrame(200 + static_cast<uint32_t>(k), 81 + k);
    const uint16_t tunnel = eye[static_cast<uint16_t>(TunnelTable[k] + offset)];
    EXPECT_EQ(frame[k], static_cast<uint16_t>((tunnel >> 1) & 0x7BEF)) << 81 + k;
    EXPECT_EQ(frame[3], eye[static_cast<uint16_t>(TunnelTable[3] + offset)]);
  }
}

}  // namespace
