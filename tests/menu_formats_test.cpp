// Every output mode the menu offers, through the display as the show uses it: what
// each keeps of a colour, and how the fake true-colour modes lay a pixel out.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Display.h"
#include "platform/common/PixelFormats.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/OutputModeMenu.h"

namespace {

std::vector<uint32_t> Shown;
int32_t ShownWidth = 0;
int32_t ShownHeight = 0;

void KeepFrame(uint64_t, const uint32_t* pixels, int32_t width, int32_t height) {
  Shown.assign(pixels, pixels + width * height);
  ShownWidth = width;
  ShownHeight = height;
}

const uint32_t Colours[] = {0x000000, 0xFFFFFF, 0x123456, 0x80FF01, 0xFE7F3C, 0x0A0B0C, 0xC0C0C0, 0x00FFFF};
constexpr int32_t ColourCount = sizeof(Colours) / sizeof(Colours[0]);

// Shows the colours in row 0 (and again, shifted by one, in row 1) of a 32-bit surface
// in mode `id`.
void ShowColours(int32_t id) {
  VirtualReset();
  VirtualSetFrameListener(KeepFrame);
  ASSERT_TRUE(DisplayOpen(id)) << id;
  ASSERT_TRUE(DisplayUsable());
  DisplayCreateSurface(ModeArgb8888);
  auto* pixels = static_cast<uint32_t*>(DisplayLock());
  for (int32_t i = 0; i < ColourCount; ++i) {
    pixels[i] = 0xFF000000 | Colours[i];
    pixels[ScreenWidth + 1 + i] = 0xFF000000 | Colours[i];
  }
  DisplayUnlock();
  DisplayUpdate();
  VirtualSetFrameListener(nullptr);
}

// The top `bits` bits of an 8-bit channel, widened again by repeating them.
uint32_t Keep(uint32_t value, int32_t bits) {
  const uint32_t top = value >> (8 - bits);
  uint32_t result = 0;
  for (int32_t shift = 8 - bits; shift > -bits; shift -= bits) result |= shift >= 0 ? top << shift : top >> -shift;
  return result & 0xFF;
}

uint32_t KeepColour(uint32_t rgb, int32_t r, int32_t g, int32_t b) {
  return Keep(rgb >> 16 & 0xFF, r) << 16 | Keep(rgb >> 8 & 0xFF, g) << 8 | Keep(rgb & 0xFF, b);
}

TEST(MenuFormats, EachFormatKeepsItsBits) {
  struct Case {
    int32_t id;
    int32_t red, green, blue;  // bits kept
  };
  const Case cases[] = {
      {1000, 8, 8, 8}, {1001, 8, 8, 8}, {1002, 8, 8, 8}, {1003, 8, 8, 8}, {1004, 8, 8, 8}, {1005, 8, 8, 8},
      {1006, 5, 6, 5}, {1007, 5, 6, 5}, {1008, 5, 5, 5}, {1009, 5, 5, 5}, {1021, 3, 3, 2},
  };
  for (const Case& c : cases) {
    ShowColours(c.id);
    ASSERT_EQ(ShownWidth, 320);
    ASSERT_EQ(ShownHeight, 200);
    for (int32_t i = 0; i < ColourCount; ++i)
      EXPECT_EQ(Shown[i], KeepColour(Colours[i], c.red, c.green, c.blue)) << c.id << " colour " << std::hex << Colours[i];
  }
}

TEST(MenuFormats, DirectLayoutsPutEachChannelWhereTheKitSays) {
  struct Case {
    int32_t id;
    uint32_t red, green, blue;  // the pixel value of full red, green and blue
  };
  const Case cases[] = {
      {1000, 0xFF0000, 0x00FF00, 0x0000FF},       {1001, 0x0000FF, 0x00FF00, 0xFF0000},
      {1002, 0x0000FF00, 0x00FF0000, 0xFF000000}, {1003, 0xFF000000, 0x00FF0000, 0x0000FF00},
      {1004, 0xFF0000, 0x00FF00, 0x0000FF},       {1005, 0x0000FF, 0x00FF00, 0xFF0000},
      {1006, 0xF800, 0x07E0, 0x001F},             {1007, 0x001F, 0x07E0, 0xF800},
      {1008, 0x7C00, 0x03E0, 0x001F},             {1009, 0x001F, 0x03E0, 0x7C00},
  };
  for (const Case& c : cases) {
    const PixelMode* mode = FindPixelMode(c.id);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(EncodeDirectColour(*mode, 0xFF0000, 0), c.red) << c.id;
    EXPECT_EQ(EncodeDirectColour(*mode, 0x00FF00, 0), c.green) << c.id;
    EXPECT_EQ(EncodeDirectColour(*mode, 0x0000FF, 0), c.blue) << c.id;
  }
}

TEST(MenuFormats, Grey8ShowsLuminance) {
  ShowColours(1020);
  ASSERT_EQ(ShownHeight, 200);
  const uint32_t expected[ColourCount] = {0x000000, 0xFFFFFF, 0x2E2E2E, 0xBCBCBC, 0x9E9E9E, 0x0B0B0B, 0xC0C0C0, 0xB2B2B2};
  for (int32_t i = 0; i < ColourCount; ++i) EXPECT_EQ(Shown[i], expected[i]) << i;

  // The 16-bit surface goes through the same output.
  VirtualReset();
  VirtualSetFrameListener(KeepFrame);
  ASSERT_TRUE(DisplayOpen(1020));
  DisplayCreateSurface(ModeRgb565);
  static_cast<uint16_t*>(DisplayLock())[5] = 0x07E0;  // full green
  DisplayUnlock();
  DisplayUpdate();
  VirtualSetFrameListener(nullptr);
  EXPECT_EQ(Shown[5], 0x959595u);  // (150 x 255 + 128) / 256
  EXPECT_EQ(Shown[4], 0x000000u);
}

// A palette colour that lights only the channels of `mask`.
bool OnlyChannels(uint32_t rgb, uint32_t mask) { return (rgb & ~mask) == 0; }

TEST(MenuFormats, FakeModesMixBackToTheColour) {
  struct Case {
    int32_t id;
    int32_t lines;
    int32_t red, green, blue;  // bits kept
  };
  const Case cases[] = {
      {1011, 3, 6, 6, 6}, {1012, 3, 6, 6, 6}, {1013, 3, 6, 6, 6}, {1014, 2, 4, 6, 4}, {1015, 2, 4, 6, 4},
      {1016, 2, 4, 6, 4}, {1017, 2, 4, 4, 4}, {1018, 2, 4, 4, 4}, {1019, 2, 4, 4, 4},
  };
  for (const Case& c : cases) {
    ShowColours(c.id);
    ASSERT_EQ(ShownWidth, 320) << c.id;
    ASSERT_EQ(ShownHeight, 200 * c.lines) << c.id;
    for (int32_t row = 0; row < 2; ++row) {
      for (int32_t i = 0; i < ColourCount; ++i) {
        const int32_t x = i + row;
        uint32_t sum[3] = {0, 0, 0};
        for (int32_t line = 0; line < c.lines; ++line) {
          const uint32_t p = Shown[(row * c.lines + line) * 320 + x];
          sum[0] += p >> 16 & 0xFF;
          sum[1] += p >> 8 & 0xFF;
          sum[2] += p & 0xFF;
        }
        // The lines add up to the colour with the bits the mode keeps.
        const uint32_t want = KeepColour(Colours[i], c.red, c.green, c.blue);
        EXPECT_EQ(sum[0], want >> 16) << c.id << " colour " << i;
        EXPECT_EQ(sum[1], want >> 8 & 0xFF) << c.id << " colour " << i;
        EXPECT_EQ(sum[2], want & 0xFF) << c.id << " colour " << i;
      }
    }
  }
}

TEST(MenuFormats, FakeModeLayouts) {
  // White in every pixel lights every part, so the channels of each display line show
  // which part it carries: in FAKEMODE1 line 0 of a pixel is red unless turned.
  struct Case {
    int32_t id;
    int32_t x, tallRow;
    uint32_t channels;
  };
  const Case cases[] = {
      {1011, 0, 0, 0xFF0000}, {1011, 1, 0, 0xFF0000}, {1011, 1, 1, 0x00FF00}, {1011, 0, 5, 0x0000FF},
      {1012, 0, 0, 0xFF0000}, {1012, 1, 0, 0x00FF00}, {1012, 1, 2, 0xFF0000}, {1012, 1, 3, 0x00FF00},
      {1013, 0, 0, 0xFF0000}, {1013, 1, 0, 0x00FF00}, {1013, 0, 3, 0x00FF00}, {1013, 1, 3, 0xFF0000},
      {1014, 0, 0, 0xFFFF00}, {1014, 1, 0, 0xFFFF00}, {1014, 0, 1, 0x00FFFF}, {1014, 1, 3, 0x00FFFF},
      {1015, 0, 0, 0xFFFF00}, {1015, 1, 0, 0x00FFFF}, {1015, 1, 2, 0x00FFFF}, {1015, 2, 2, 0xFFFF00},
      {1016, 0, 0, 0xFFFF00}, {1016, 1, 0, 0x00FFFF}, {1016, 0, 2, 0x00FFFF}, {1016, 1, 2, 0xFFFF00},
      {1019, 0, 0, 0xFFFF00}, {1019, 1, 0, 0x00FFFF}, {1019, 0, 2, 0x00FFFF}, {1019, 1, 3, 0x00FFFF},
  };
  for (const Case& c : cases) {
    VirtualReset();
    VirtualSetFrameListener(KeepFrame);
    ASSERT_TRUE(DisplayOpen(c.id));
    DisplayCreateSurface(ModeRgb565);
    auto* pixels = static_cast<uint16_t*>(DisplayLock());
    for (int32_t i = 0; i < SurfacePixels; ++i) pixels[i] = 0xFFFF;
    DisplayUnlock();
    DisplayUpdate();
    VirtualSetFrameListener(nullptr);
    const uint32_t p = Shown[c.tallRow * 320 + c.x];
    EXPECT_TRUE(OnlyChannels(p, c.channels) && p != 0)
        << c.id << " at column " << c.x << ", line " << c.tallRow << ": " << std::hex << p;
  }
}

TEST(MenuFormats, EveryMenuEntryOpens) {
  for (const MenuEntry& entry : MenuEntries) {
    VirtualReset();
    EXPECT_TRUE(DisplayOpen(entry.modeId)) << entry.label;
    EXPECT_EQ(DisplayMode(), entry.modeId);
  }
  VirtualReset();
}

}  // namespace
