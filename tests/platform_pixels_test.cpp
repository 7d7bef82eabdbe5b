#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Display.h"
#include "platform/common/PixelFormats.h"
#include "platform/virtual/VirtualPlatform.h"

namespace {

// The last picture the virtual screen showed.
std::vector<uint32_t> Shown;
int32_t ShownWidth = 0;
int32_t ShownHeight = 0;

void Keep(uint64_t, const uint32_t* pixels, int32_t width, int32_t height) {
  Shown.assign(pixels, pixels + width * height);
  ShownWidth = width;
  ShownHeight = height;
}

class DisplayKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetFrameListener(Keep);
    Shown.clear();
  }
  void TearDown() override { VirtualReset(); }
};

// The pixel 0x80123456 of a 32-bit surface in each format, worked out from the
// format's bit layout, and the colour the screen then shows.
struct FormatCase {
  int32_t id;
  uint32_t encoded;
  uint32_t shown;
};

const FormatCase Formats[] = {
    {1000, 0x80123456, 0x123456}, {1001, 0x80563412, 0x123456}, {1002, 0x56341280, 0x123456},
    {1003, 0x12345680, 0x123456}, {1004, 0x123456, 0x123456},   {1005, 0x563412, 0x123456},
    // 16 bits: red 2, green 13 (6 bits) or 6 (5 bits), blue 10, widened again on the screen.
    {1006, 0x11AA, 0x103452},     {1007, 0x51A2, 0x103452},     {1008, 0x88CA, 0x103152},
    {1009, 0xA8C2, 0x103152},     {1126, 0x11AA, 0x103452},
};

TEST_F(DisplayKitTest, EachFormatEncodesWithItsOwnLayoutAndShowsWhatItKept) {
  for (const FormatCase& c : Formats) {
    const PixelMode* mode = FindPixelMode(c.id);
    ASSERT_NE(mode, nullptr) << c.id;
    ASSERT_TRUE(DisplayOpen(c.id)) << c.id;
    DisplayCreateSurface(ModeArgb8888);
    auto* pixels = static_cast<uint32_t*>(DisplayLock());
    DisplayUnlock();
    for (int32_t i = 0; i < ScreenWidth * ScreenHeight; ++i) pixels[i] = 0x80123456;
    DisplayUpdate();
    EXPECT_EQ(EncodeDirectColour(*mode, 0x123456, 0x80) & ((1ull << mode->bitsPerPixel) - 1),
              c.encoded & ((1ull << mode->bitsPerPixel) - 1))
        << mode->name;
    ASSERT_EQ(ShownWidth, 320);
    ASSERT_EQ(ShownHeight, 200);
    EXPECT_EQ(Shown[0], c.shown) << mode->name;
    EXPECT_EQ(Shown[63999], c.shown) << mode->name;
  }
}

TEST_F(DisplayKitTest, Rgb565FramesShowExactlyExceptWhere1555LosesGreen) {
  // Colours of the show's 16-bit frames, with the screen colour they widen to.
  struct Colour {
    uint16_t pixel;
    uint32_t exact;    // through any 32-, 24- or 16-bit 565 format
    uint32_t in1555;   // through ARGB1555 / ABGR1555, whose green has 5 bits
  };
  const Colour colours[] = {
      {0x0000, 0x000000, 0x000000}, {0xFFFF, 0xFFFFFF, 0xFFFFFF}, {0xF800, 0xFF0000, 0xFF0000},
      {0x07E0, 0x00FF00, 0x00FF00}, {0x001F, 0x0000FF, 0x0000FF}, {0x0420, 0x008600, 0x008400},
      {0x0400, 0x008200, 0x008400}, {0x8410, 0x848284, 0x848484},
  };
  for (int32_t id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1126}) {
    ASSERT_TRUE(DisplayOpen(id));
    DisplayCreateSurface(ModeRgb565);
    auto* pixels = static_cast<uint16_t*>(DisplayLock());
    DisplayUnlock();
    for (size_t i = 0; i < std::size(colours); ++i) pixels[i * 1000] = colours[i].pixel;
    DisplayUpdate();
    const bool loses = id == 1008 || id == 1009;
    for (size_t i = 0; i < std::size(colours); ++i)
      EXPECT_EQ(Shown[i * 1000], loses ? colours[i].in1555 : colours[i].exact) << id << " colour " << i;
  }
}

// An n-bit channel widened to 8 bits by repeating its top bits (5 bits: 10110 ->
// 10110101), as the screen shows every direct format.
uint32_t WidenBits(uint32_t value, int32_t bits) {
  return bits >= 8 ? value : (value << (8 - bits) | value >> (2 * bits - 8)) & 0xFF;
}

// The screen colour of 0xRRGGBB kept in a format of these channel widths: the top bits
// of each channel, widened again.
uint32_t Kept(uint32_t rgb, int32_t redBits, int32_t greenBits, int32_t blueBits) {
  const auto channel = [](uint32_t value8, int32_t bits) { return WidenBits(value8 >> (8 - bits), bits); };
  return channel(rgb >> 16 & 0xFF, redBits) << 16 | channel(rgb >> 8 & 0xFF, greenBits) << 8 | channel(rgb & 0xFF, blueBits);
}

TEST_F(DisplayKitTest, EveryPixelOfAFrameKeepsItsOwnColourThroughTheDirectFormats) {
  // Every pixel different, so that a conversion done several pixels at a time shows any
  // pixel it moves, drops or takes from its neighbour; both surface formats.
  struct Case {
    int32_t id;
    int32_t red, green, blue;  // channel widths
  };
  const Case cases[] = {{1006, 5, 6, 5}, {1007, 5, 6, 5}, {1008, 5, 5, 5}, {1000, 8, 8, 8}, {1004, 8, 8, 8}};
  for (const Case& c : cases) {
    for (int32_t surface : {ModeRgb565, ModeArgb8888}) {
      ASSERT_TRUE(DisplayOpen(c.id));
      DisplayCreateSurface(surface);
      void* pixels = DisplayLock();
      DisplayUnlock();
      std::vector<uint32_t> expected(ScreenWidth * ScreenHeight);
      for (uint32_t i = 0; i < expected.size(); ++i) {
        if (surface == ModeRgb565) {
          // Pixel i is the 16-bit value i (0 to 63999): red i >> 11, green bits 10-5, blue 4-0.
          static_cast<uint16_t*>(pixels)[i] = static_cast<uint16_t>(i);
          const uint32_t wide = WidenBits(i >> 11, 5) << 16 | WidenBits(i >> 5 & 0x3F, 6) << 8 | WidenBits(i & 0x1F, 5);
          expected[i] = Kept(wide, c.red, c.green, c.blue);
        } else {
          const uint32_t argb = (i * 2654435761u) ^ (i << 7);
          static_cast<uint32_t*>(pixels)[i] = argb;
          expected[i] = Kept(argb & 0xFFFFFF, c.red, c.green, c.blue);
        }
      }
      DisplayUpdate();
      ASSERT_EQ(Shown.size(), expected.size());
      int32_t wrong = 0, first = -1;
      for (uint32_t i = 0; i < expected.size(); ++i) {
        if (Shown[i] == expected[i]) continue;
        if (first < 0) first = static_cast<int32_t>(i);
        ++wrong;
      }
      EXPECT_EQ(wrong, 0) << c.id << " from surface " << surface << ", first at " << first;
    }
  }
}

TEST_F(DisplayKitTest, OnlyModesWithConversionsOpen) {
  for (int32_t id = 1000; id <= 1021; ++id) {
    const PixelMode* mode = FindPixelMode(id);
    if (id == 1010) {
      EXPECT_EQ(mode, nullptr);
      EXPECT_FALSE(DisplayOpen(id));
      continue;
    }
    ASSERT_NE(mode, nullptr) << id;
    EXPECT_EQ(DisplayOpen(id), PixelModeWorks(*mode)) << id;
    EXPECT_EQ(DisplayUsable(), PixelModeWorks(*mode)) << id;
    if (id <= 1009) {
      EXPECT_TRUE(DisplayUsable()) << id;
    }
  }
  EXPECT_TRUE(DisplayOpen(ModeVirtual16));
  EXPECT_EQ(DisplayMode(), ModeVirtual16);
  EXPECT_FALSE(DisplayOpen(42));
  EXPECT_FALSE(DisplayUsable());
  EXPECT_EQ(DisplayMode(), 0);
}

TEST_F(DisplayKitTest, TheSurfaceKeepsItsAddressAndItsContents) {
  ASSERT_TRUE(DisplayOpen(ModeRgb565));
  DisplayCreateSurface(ModeRgb565);
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  DisplayUnlock();
  frame[0] = 0xF800;  // written after unlock
  DisplayUpdate();
  EXPECT_EQ(Shown[0], 0xFF0000u);
  DisplayUpdate();  // presented again: nothing redrew it
  EXPECT_EQ(Shown[0], 0xFF0000u);
  EXPECT_EQ(DisplayLock(), frame);
  DisplayUnlock();

  DisplayCreateSurface(ModeArgb8888);  // same address, old contents gone
  EXPECT_EQ(DisplaySurfaceFormat(), ModeArgb8888);
  auto* wide = static_cast<uint32_t*>(DisplayLock());
  EXPECT_EQ(static_cast<void*>(wide), static_cast<void*>(frame));
  EXPECT_EQ(wide[0], 0u);
  wide[63999] = 0x00FF00;
  DisplayUnlock();
  DisplayUpdate();
  EXPECT_EQ(Shown[63999], 0x00FF00u);
  DisplayCreateSurface(ModeRgb565);
  EXPECT_EQ(DisplayLock(), frame);
  EXPECT_EQ(frame[63999], 0u);
}

TEST_F(DisplayKitTest, TheVirtualBackendCanRefuseTheFirstOpenOrEvery) {
  VirtualSetDisplayRefusal(DisplayRefusal::FirstOpen);
  EXPECT_FALSE(DisplayOpen(ModeRgb565));
  EXPECT_FALSE(DisplayUsable());
  EXPECT_TRUE(DisplayOpen(ModeVirtual16));
  EXPECT_TRUE(DisplayUsable());
  VirtualReset();
  VirtualSetDisplayRefusal(DisplayRefusal::EveryOpen);
  EXPECT_FALSE(DisplayOpen(ModeRgb565));
  EXPECT_FALSE(DisplayOpen(ModeVirtual16));
  EXPECT_FALSE(DisplayUsable());
}

}  // namespace
