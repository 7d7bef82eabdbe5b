/*
 * Checks the steps of the greetings effect one by one on small hand-made buffers, so a failure
 * points at a single step. The picture path runs from a noise field through warp points to a drawn
 * grid, then to the inversion under the summed balls, the letters and the object. Expected values
 * are mostly worked out by hand from the inputs. The effect reads its pictures through global
 * pointers, so tests that swap one in put the old pointer back. Tests that bounce or start balls
 * from random numbers, or run the noise for long, call ResetRandom first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "assets/Pictures.h"
#include "base/Random.h"
#include "effects/Greetings.h"

namespace {

// Frames hold one 16-bit pixel for each of these positions and blob buffers one byte, so the same
// index serves both.
constexpr int32_t Pixels = 320 * 200;

TEST(GreetInvert, DarkPixelsTurnWhiteOthersNegative) {
  // The border is 0x9000: up to and including it a pixel turns 0xFFFF, above it the result is
  // 65536 less the value. 0x9001 thus gives 0x6FFF, where flipping the bits would give 0x6FFE.
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0x0000, 0xFFFF}, {0x1234, 0xFFFF}, {0x9000, 0xFFFF}, {0x9001, 0x6FFF},
      {0xF800, 0x0800}, {0xFFFF, 0x0001}, {0x8FFF, 0xFFFF},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(InvertPixel(in), out) << std::hex << in;

  // The neighbours 95 and 96 pin down where a ball begins to show: 95 leaves 0xA000 as it is, 96
  // turns it into 0x6000.
  std::vector<uint8_t> blobs(Pixels, 0);
  std::vector<uint16_t> frame(Pixels, 0xA000);
  blobs[10] = 95;
  blobs[11] = 96;
  blobs[12] = 255;
  InvertUnderBlobs(blobs.data(), frame.data());
  EXPECT_EQ(frame[10], 0xA000);
  EXPECT_EQ(frame[11], 0x6000);
  EXPECT_EQ(frame[12], 0x6000);

  // Every pixel value, under and outside the balls.
  for (int32_t i = 0; i < Pixels; ++i) blobs[i] = static_cast<uint8_t>((i * 37) >> 3);
  // Two passes start at 0 and 64000. The second runs past 65535, and the cast wraps it round to
  // small values already covered by the first.
  for (int32_t base = 0; base < 65536; base += Pixels) {
    std::vector<uint16_t> pixels(Pixels);
    for (int32_t i = 0; i < Pixels; ++i) pixels[i] = static_cast<uint16_t>(base + i);
    // The inversion works in place, so the untouched copy is needed to compute what each pixel
    // should have become.
    std::vector<uint16_t> inverted = pixels;
    InvertUnderBlobs(blobs.data(), inverted.data());
    for (int32_t i = 0; i < Pixels; ++i) {
      ASSERT_EQ(inverted[i], blobs[i] >= 96 ? InvertPixel(pixels[i]) : pixels[i]) << i;
    }
  }
}

TEST(GreetBlobs, SpriteIsASoftDisc) {
  std::vector<uint8_t> sprite(BlobSpritePixels);
  BuildBlobSprite(sprite.data());
  // The peak of 127 lets two full centres add up to 254 within a byte; a third is the first to
  // need the limit at 255.
  EXPECT_EQ(sprite[32 * 64 + 32], 127);
  EXPECT_EQ(sprite[31 * 64 + 31], 127);
  for (int32_t r = 0; r < 64; ++r) {
    for (int32_t c = 0; c < 64; ++c) {
      const uint8_t v = sprite[r * 64 + c];
      ASSERT_LE(v, 127);
      const double distance = std::hypot(c - 32.0, r - 32.0);
      if (distance > 31.0 && (r < 15 || r > 49 || c < 15 || c > 49)) {
        // The rim has to stay well under 96, the level where inversion starts, or a single ball
        // would show a hard square edge.
        ASSERT_LT(v, 66) << r << "," << c;
      }
    }
  }
  // It fades outwards from the middle.
  EXPECT_GT(sprite[32 * 64 + 40], sprite[32 * 64 + 50]);
  EXPECT_GT(sprite[32 * 64 + 50], sprite[32 * 64 + 58]);
  EXPECT_EQ(sprite[0], 0);
}

TEST(GreetBlobs, SumsSaturateAndStayInTheSpriteSquare) {
  std::vector<uint8_t> sprite(BlobSpritePixels);
  BuildBlobSprite(sprite.data());
  std::vector<uint8_t> buffer(Pixels, 0);
  // A sprite is 64 by 64, so its top-left at (256, 136) makes it end exactly at column 319 and row
  // 199. Its centre falls on (288, 168).
  AddBlob(256, 136, sprite.data(), buffer.data());  // the far corner the balls reach
  EXPECT_EQ(buffer[(136 + 32) * 320 + 256 + 32], 127);
  AddBlob(256, 136, sprite.data(), buffer.data());
  EXPECT_EQ(buffer[(136 + 32) * 320 + 256 + 32], 254);
  // The sum would be 381, which a plain byte addition would wrap to 125 and so punch a dark hole
  // into overlapping balls.
  AddBlob(256, 136, sprite.data(), buffer.data());
  EXPECT_EQ(buffer[(136 + 32) * 320 + 256 + 32], 255);
  for (int32_t i = 0; i < Pixels; ++i) {
    const int32_t x = i % 320, y = i / 320;
    // A row of the sprite that ran past column 319 would come out at the left of the next row,
    // where this check finds it.
    if (x < 256 || y < 136) {
      ASSERT_EQ(buffer[i], 0) << x << "," << y;
    }
  }
  // Two balls a sprite apart reach the threshold between them before either alone.
  std::vector<uint8_t> pair(Pixels, 0);
  // The centres lie at columns 32 and 64 of row 32, so column 48 is 16 pixels from both. Each ball
  // alone stays below the threshold there, but their sum reaches it.
  AddBlob(0, 0, sprite.data(), pair.data());
  AddBlob(32, 0, sprite.data(), pair.data());
  EXPECT_LT(sprite[32 * 64 + 48], BlobThreshold);
  EXPECT_GE(pair[32 * 320 + 48], BlobThreshold);
}

TEST(GreetBalls, BounceSpeedsStayInTheirRanges) {
  ResetRandom();
  std::set<int32_t> floor, left, right;
  // The many rounds let both ends of each random range turn up. Speeds are kept as rounded tenths
  // so that they can be compared as whole numbers.
  for (int32_t i = 0; i < 2000; ++i) {
    Ball ball;
    ball.x = -0.5f;
    ball.y = 140.0f;
    MoveBall(ball, 1);
    EXPECT_EQ(ball.x, 0.0f);
    EXPECT_EQ(ball.y, 135.0f);
    left.insert(static_cast<int32_t>(std::lround(ball.xSpeed * 10)));
    floor.insert(static_cast<int32_t>(std::lround(-ball.ySpeed * 10)));
    ball.x = 300.0f;
    // The walls are tested even when no tick has passed: the ball is put back to 255 and gets a
    // new speed to the left.
    MoveBall(ball, 0);
    EXPECT_EQ(ball.x, 255.0f);
    right.insert(static_cast<int32_t>(std::lround(-ball.xSpeed * 10)));
  }
  // A set is sorted, so its first and last entries are the extremes: 0.1 to 1.5 off the left wall,
  // 0.2 to 1.6 off the right, 1.0 to 3.9 up from the floor. The last two were negated before they
  // were stored.
  EXPECT_EQ(*left.begin(), 1);
  EXPECT_EQ(*left.rbegin(), 15);
  EXPECT_EQ(*right.begin(), 2);
  EXPECT_EQ(*right.rbegin(), 16);
  EXPECT_EQ(*floor.begin(), 10);
  EXPECT_EQ(*floor.rbegin(), 39);

  Ball top;
  top.x = 100.0f;
  top.y = 2.0f;
  // The top edge draws no new speed but mirrors the old one: -3 plus 0.05 is -2.95, which becomes
  // 2.95. Turning the sign first would give 3.05.
  top.ySpeed = -3.0f;
  MoveBall(top, 1);
  EXPECT_EQ(top.y, 0.0f);
  EXPECT_FLOAT_EQ(top.ySpeed, 2.95f);  // gravity first, then the sign turns
}

TEST(GreetBalls, NoTickMeansNoMoveButGravity) {
  Ball ball;
  ball.x = 10.0f;
  ball.y = 20.0f;
  ball.xSpeed = 1.0f;
  ball.ySpeed = 0.5f;
  // The 0.05 of gravity is added even for a call with zero ticks, so a ball's fall depends on the
  // number of frames as well as on the ticks.
  MoveBall(ball, 0);
  EXPECT_EQ(ball.x, 10.0f);
  EXPECT_EQ(ball.y, 20.0f);
  EXPECT_FLOAT_EQ(ball.ySpeed, 0.55f);
}

TEST(GreetBalls, StartAtTheTopWithinTheField) {
  ResetRandom();
  for (int32_t i = 0; i < 500; ++i) {
    Ball ball;
    StartBall(ball);
    ASSERT_GE(ball.x, 0.0f);
    ASSERT_LE(ball.x, 254.0f);
    ASSERT_EQ(ball.y, 0.0f);
    // The bounds match a whole number from -50 to 49 divided by 30, so a ball may start in either
    // direction.
    ASSERT_GE(ball.xSpeed, -50.0f / 30);
    ASSERT_LE(ball.xSpeed, 49.0f / 30);
  }
}

TEST(GreetNoise, SmoothingMovesUpAndFloors) {
  NoiseField noise;
  std::memset(&noise, 0, sizeof noise);
  noise.a[42] = 400;
  // A lone -1 tells rounding down from ordinary division: a quarter of it must be -1, while -1 / 4
  // in C++ is 0.
  noise.b[42] = -1;
  SmoothNoise(noise, 1);
  // Cells 0, 1 and 2 each see cell 42 among their next-row neighbours.
  EXPECT_EQ(noise.a[0], 100);
  EXPECT_EQ(noise.a[1], 100);
  EXPECT_EQ(noise.a[2], 100);
  EXPECT_EQ(noise.a[3], 0);
  EXPECT_EQ(noise.a[42], 400);  // row 1 is not smoothed in a one-row pass
  EXPECT_EQ(noise.b[0], -1);    // the floor of -1/4
  EXPECT_EQ(noise.b[3], 0);
  // Later cells are read before they change: the sum uses the old values.
  noise.a[40] = 8;
  // Rows are 41 cells wide and cell k reads cells k + 40 to k + 42. For cell 0 these hold 8, 8 and
  // 400; with 100 from its own row the sum is 516, a quarter of which is 129.
  noise.a[41] = 8;
  SmoothNoise(noise, 1);
  EXPECT_EQ(noise.a[0], (100 + 8 + 8 + 400) >> 2);
}

TEST(GreetNoise, ClampResetsOnlyTheUsedRows) {
  NoiseField noise;
  std::memset(&noise, 0, sizeof noise);
  // Values from -128 to 128 stay, and anything beyond goes to 0 rather than to the nearer limit.
  // The used part is 27 rows of 41 cells, so 1106 is its last cell and 1107 must keep its 500.
  noise.a[0] = 129;
  noise.a[1] = 128;
  noise.b[1106] = -129;
  noise.b[1105] = -128;
  noise.a[1107] = 500;
  ClampNoise(noise);
  EXPECT_EQ(noise.a[0], 0);
  EXPECT_EQ(noise.a[1], 128);
  EXPECT_EQ(noise.b[1106], 0);
  EXPECT_EQ(noise.b[1105], -128);
  EXPECT_EQ(noise.a[1107], 500);
}

TEST(GreetWarp, PointsFollowTheNoiseWithinTheTexture) {
  NoiseField noise;
  std::memset(&noise, 0, sizeof noise);
  // A point is its noise value plus 169 across or 174 down, plus a small shift that grows along
  // the grid, held within 0 to 511. Here -200 + 169 gives -31 and ends at 0, which keeps the later
  // texture lookup inside its 512 texels.
  noise.a[0] = -200;                // -31 before the limit
  noise.b[0] = 199;
  noise.a[40] = 199;                // column 40: + 6
  noise.b[25 * 41] = -200;          // row 25: + 3, still -23
  noise.a[25 * 41 + 40] = 100000;   // far past the texture
  WarpPoints grid{};
  BuildWarpPoints(noise, grid);
  EXPECT_EQ(grid.gx[0], 0);
  EXPECT_EQ(grid.gy[0], 199 + 174);
  EXPECT_EQ(grid.gx[40], 199 + 6 + 169);
  EXPECT_EQ(grid.gy[25 * 41], 0);
  EXPECT_EQ(grid.gx[25 * 41 + 40], 511);
  EXPECT_EQ(grid.gx[1], 169);  // the undisturbed grid
  EXPECT_EQ(grid.gy[1], 174);
  EXPECT_EQ(grid.gx[20], 172);
  EXPECT_EQ(grid.gy[20 * 41], 177);
}

TEST(GreetWarp, IdentityGridCopiesTheTexture) {
  std::vector<uint16_t> texture(WarpTexels);
  // The row term makes one row differ from the next by 3585, an odd number, so no two of the 512
  // rows start alike. Without it the step would be 3584 and the rows would repeat after 128,
  // hiding a wrong row.
  for (int32_t i = 0; i < WarpTexels; ++i) texture[i] = static_cast<uint16_t>(i * 7 + (i >> 9));
  WarpPoints grid{};
  for (int32_t j = 0; j < WarpRows; ++j) {
    for (int32_t l = 0; l < WarpColumns; ++l) {
      // Grid points stand 8 pixels apart on the screen. With 8 texels between them as well, the
      // step is exactly one texel per pixel and the result is a plain copy shifted by 3 and 100.
      grid.gx[j * 41 + l] = 8 * l + 3;
      grid.gy[j * 41 + l] = 8 * j + 100;
    }
  }
  grid.texture = texture.data();
  std::vector<uint16_t> frame(Pixels, 0);
  WarpGrid(grid, frame.data());
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(frame[y * 320 + x], texture[(y + 100) * 512 + x + 3]) << x << "," << y;
    }
  }
}

TEST(GreetWarp, NoLookupLeavesTheTextureOverALongRun) {
  // The part's own sequence: warm-up, then frames of one to three ticks. The texture
  // is exactly 512 x 512, so the sanitizers see any lookup outside it.
  ResetRandom();
  NoiseField noise;
  std::memset(&noise, 0, sizeof noise);
  for (int32_t pass = 0; pass < 100; ++pass) {
    // The field starts at zero and smoothing carries values up from the row below, so it takes
    // repeated seeding and smoothing before the noise has spread through the grid.
    SeedNoise(noise, NoiseWarmUpSeedCell);
    SmoothNoise(noise, NoiseWarmUpRows);
  }
  std::vector<uint16_t> texture(WarpTexels, 0x1111);
  WarpPoints grid{};
  grid.texture = texture.data();
  std::vector<uint16_t> frame(Pixels, 0);
  // Smoothing happens on every second tick. The flag is kept from frame to frame, so the rhythm
  // follows the ticks and not the frame borders.
  bool smoothNow = true;
  int32_t lowest = 1 << 30, highest = -(1 << 30);
  for (int32_t f = 0; f < 4000; ++f) {
    SeedNoise(noise, NoiseFrameSeedCell);
    const int32_t ticks = 1 + Rand() % 3;
    // The points are taken before this frame's smoothing and clamping, so they may see seeds that
    // have not been clamped yet. The limit inside BuildWarpPoints has to cope with those.
    BuildWarpPoints(noise, grid);
    for (int32_t i = 0; i < ticks; ++i) {
      if (smoothNow) SmoothNoise(noise, NoiseFrameRows);
      smoothNow = !smoothNow;
    }
    ClampNoise(noise);
    for (int32_t j = 0; j < WarpRows; ++j) {
      for (int32_t l = 0; l < WarpColumns; ++l) {
        const int32_t x = grid.gx[j * 41 + l], y = grid.gy[j * 41 + l];
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 512);
        ASSERT_GE(y, 0);
        ASSERT_LT(y, 512);
        lowest = std::min({lowest, x, y});
        highest = std::max({highest, x, y});
      }
    }
    // Checking the points covers the grid corners alone; drawing 80 of the 4000 frames also
    // exercises the lookups interpolated between them.
    if (f % 50 == 0) WarpGrid(grid, frame.data());
  }
  EXPECT_LT(lowest, 150);  // the noise does move the lens
  EXPECT_GT(highest, 200);
}

struct GlyphCase {
  char c;
  int32_t glyph;
};

TEST(GreetText, GlyphsOfTheBigFont) {
  // Letters follow on from glyph 3, so Z is 25 + 3 = 28. Anything unknown, small letters and
  // digits included, becomes the blank glyph 2.
  const GlyphCase cases[] = {{'!', 0}, {'?', 1}, {' ', 2}, {'A', 3}, {'G', 9}, {'Z', 28}, {'a', 2}, {'1', 2}};
  for (const GlyphCase& c : cases) EXPECT_EQ(BigGlyph(c.c), c.glyph) << c.c;
}

class GreetTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picture is a global pointer and font_ ends with the test, so TearDown must put the old
    // one back.
    saved_ = FontPicture;
    // Each glyph cell is filled with its number + 1, except its top-left texel (0,
    // see-through).
    font_.assign(FontPicturePixels, 0);
    for (int32_t g = 0; g < 30; ++g) {
      for (int32_t r = 0; r < 32; ++r) {
        for (int32_t c = 0; c < 32; ++c) {
          if (r == 0 && c == 0) continue;
          // The font has ten glyphs to a row of 320 texels. Glyph 13 therefore starts at column 96
          // of row 32 and is filled with 14.
          font_[((g / 10) * 32 + r) * 320 + (g % 10) * 32 + c] = static_cast<uint16_t>(g + 1);
        }
      }
    }
    FontPicture = font_.data();
  }
  void TearDown() override { FontPicture = saved_; }

  std::vector<uint16_t> font_;
  uint16_t* saved_ = nullptr;
  // 0xBEEF is neither 0 nor a glyph's fill value, so a pixel that still holds it was not drawn.
  std::vector<uint16_t> frame_ = std::vector<uint16_t>(Pixels, 0xBEEF);
};

TEST_F(GreetTextTest, LettersSideBySideWithSeeThroughTexels) {
  DrawBigText(50, 3, "GREETS", frame_.data());
  const char* text = "GREETS";
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t x = 50 + 32 * k;
    EXPECT_EQ(frame_[3 * 320 + x], 0xBEEF);  // the see-through texel
    EXPECT_EQ(frame_[3 * 320 + x + 1], BigGlyph(text[k]) + 1);
    EXPECT_EQ(frame_[34 * 320 + x + 31], BigGlyph(text[k]) + 1);
  }
  // The text covers columns 50 to 241 and rows 3 to 34; the pixels just beside and below it must
  // be untouched.
  EXPECT_EQ(frame_[3 * 320 + 49], 0xBEEF);
  EXPECT_EQ(frame_[3 * 320 + 50 + 192], 0xBEEF);
  EXPECT_EQ(frame_[35 * 320 + 60], 0xBEEF);
}

TEST_F(GreetTextTest, OnlyTheFrameIsWrittenAndPixelZeroNever) {
  // A glyph past the right edge goes on in the next row; the bottom is cut off.
  DrawBigText(300, 180, "AB", frame_.data());
  EXPECT_EQ(frame_[180 * 320 + 319], 4);       // A, column 19
  EXPECT_EQ(frame_[181 * 320 + 0], 4);         // A, column 20, one row down
  EXPECT_EQ(frame_[181 * 320 + 12], 0xBEEF);   // B starts at column 332 = 12 of the next row
  EXPECT_EQ(frame_[181 * 320 + 13], 5);
  // The last pixel of the frame is texel (19, 19) of the A. Whatever follows it would fall past
  // index 63999 and is dropped.
  EXPECT_EQ(frame_[199 * 320 + 319], 4);
  // At (0, 0) the first texel is see-through anyway; one row up, pixel 0 is the
  // glyph's texel (1, 1) and stays unwritten.
  std::vector<uint16_t> small(Pixels, 0xBEEF);
  // The glyph begins at index -321, so its top row lies before the buffer. Writing starts above
  // index 0, which is why pixel 1 is drawn and pixel 0 is not.
  DrawBigText(-1, -1, "A", small.data());
  EXPECT_EQ(small[0], 0xBEEF);
  EXPECT_EQ(small[1], 4);
  EXPECT_EQ(small[320], 4);
}

TEST(GreetNames, TenNamesOfTheRightLengths) {
  const size_t lengths[GreetNameCount] = {8, 5, 6, 6, 9, 6, 5, 7, 3, 7};
  for (int32_t i = 0; i < GreetNameCount; ++i) {
    const char* name = GreetNames[i];
    EXPECT_EQ(std::strlen(name), lengths[i]) << name;
    for (const char* c = name; *c; ++c) EXPECT_TRUE((*c >= 'A' && *c <= 'Z') || *c == ' ') << name;
    // A name's random column is taken modulo this room, which must therefore stay above zero. Nine
    // letters leave 14; ten would give -20.
    EXPECT_GT(320 - 34 * static_cast<int32_t>(lengths[i]), 0);
  }
}

TEST(GreetObject, BuiltFromItsTables) {
  std::vector<uint16_t> env(65536, 0);
  uint16_t* saved = EnvPicture;
  EnvPicture = env.data();
  BuildGreetObject();
  // The faces keep their own copy of the picture pointer, so the global can go back as soon as the
  // object is built.
  EnvPicture = saved;

  EXPECT_EQ(GreetObject.cornerCount, 270);
  EXPECT_EQ(GreetObject.faceCount, 516);
  EXPECT_EQ(GreetObject.angleA, 16680);
  EXPECT_EQ(GreetObject.angleB, 1);
  EXPECT_EQ(GreetObject.angleC, 1);
  EXPECT_EQ(GreetObject.positionX, 1040.0f);
  EXPECT_EQ(GreetObject.positionY, 600.0f);
  EXPECT_EQ(GreetObject.positionZ, 2500.0f);
  const EnvCorner* corners = GreetObject.corners;
  EXPECT_EQ(corners[0].x, 19.137714f);
  EXPECT_EQ(corners[1].y, -215.84247f);
  EXPECT_EQ(corners[2].z, -241.158f);
  const int32_t first[4][3] = {{0, 10, 9}, {0, 1, 10}, {1, 11, 10}, {1, 2, 11}};
  for (int32_t f = 0; f < 4; ++f) {
    // Faces hold pointers into the corner array, not indexes, so the addresses are compared.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(GreetObject.faces[f].corners[k], &corners[first[f][k]]);
  }

  // Every face a textured triangle; edges used once (the opening) or twice.
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  std::vector<int32_t> uses(270, 0);
  for (int32_t f = 0; f < 516; ++f) {
    const EnvFace& face = GreetObject.faces[f];
    EXPECT_EQ(face.count, 3);
    EXPECT_EQ(face.mode, EnvModeTextured);
    EXPECT_EQ(face.texture, env.data());
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t a = GreetFaceTable[f][k], b = GreetFaceTable[f][(k + 1) % 3];
      ASSERT_GE(a, 0);
      ASSERT_LT(a, 270);
      ++uses[a];
      // The smaller corner goes first so that two faces running along an edge in opposite
      // directions count for the same edge. Of the 1548 edge uses, 18 are single and the rest pair
      // up into 765 shared edges.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  int32_t open = 0;
  for (const auto& [edge, count] : edges) {
    EXPECT_LE(count, 2);
    open += count == 1;
  }
  EXPECT_EQ(open, 18);
  for (int32_t c = 0; c < 270; ++c) {
    // These two corners belong to no face, so there are no face normals to average for them.
    if (c == 68 || c == 69) {
      EXPECT_EQ(uses[c], 0) << c;
      EXPECT_EQ(corners[c].faceCount, 0) << c;
    } else {
      EXPECT_GT(uses[c], 0) << c;
      EXPECT_EQ(corners[c].faceCount, uses[c]) << c;
      // Corner normals are means of unit normals.
      const float n = std::sqrt(corners[c].normalX * corners[c].normalX + corners[c].normalY * corners[c].normalY +
                                corners[c].normalZ * corners[c].normalZ);
      EXPECT_LE(n, 1.0001f) << c;
      // A mean of unit vectors gets shorter the more they disagree; one near zero would give the
      // corner no usable direction.
      EXPECT_GT(n, 0.2f) << c;
    }
  }
  // Within the object's extents.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int32_t c = 0; c < 270; ++c) {
    const float p[3] = {corners[c].x, corners[c].y, corners[c].z};
    for (int32_t t = 0; t < 3; ++t) {
      lo[t] = std::min(lo[t], p[t]);
      hi[t] = std::max(hi[t], p[t]);
    }
  }
  EXPECT_NEAR(lo[0], -208, 5);
  EXPECT_NEAR(hi[0], 162, 5);
  EXPECT_NEAR(lo[1], -480, 5);
  EXPECT_NEAR(hi[1], 291, 5);
  EXPECT_NEAR(lo[2], -242, 5);
  EXPECT_NEAR(hi[2], 218, 5);
  // Building again gives the same normals (they are cleared first).
  const float nx = corners[100].normalX;
  BuildGreetObject();
  EXPECT_EQ(corners[100].normalX, nx);
}

}  // namespace
