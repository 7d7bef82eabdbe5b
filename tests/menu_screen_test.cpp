// The output-mode menu on the virtual backend: keys, result, background and the cells
// of its screens.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/Random.h"
#include "platform/TextScreen.h"
#include "platform/common/TextFont.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/OutputModeMenu.h"

namespace {

using Frame = std::vector<uint32_t>;

// Frames of the text screen by the tick at which they were shown.
std::map<uint64_t, std::vector<Frame>> FramesByTick;
Frame LastFrame;
std::vector<uint64_t> WantedTicks;

void KeepFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height) {
  if (width != TextPixelWidth || height != TextPixelHeight) return;
  LastFrame.assign(pixels, pixels + width * height);
  for (uint64_t wanted : WantedTicks)
    if (wanted == tick) FramesByTick[tick].push_back(LastFrame);
}

int32_t RunMenu(const std::string& script) {
  VirtualReset();
  ResetRandom();
  FramesByTick.clear();
  LastFrame.clear();
  std::vector<ScriptKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
  VirtualSetMenuKeyScript(keys);
  VirtualSetFrameListener(KeepFrame);
  const int32_t result = OutputModeMenu();
  VirtualSetFrameListener(nullptr);
  return result;
}

// A cell as the screen shows it, drawn here from the glyph and the text palette.
constexpr uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool CellShows(const Frame& frame, int32_t column, int32_t row, uint8_t code, uint8_t attribute, bool blinkOn) {
  const uint32_t background = Palette[(attribute >> 4) & 7];
  const uint32_t foreground = (attribute & 0x80) && !blinkOn ? background : Palette[attribute & 15];
  const uint8_t* glyph = TextGlyph(code);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const uint32_t want = (glyph[y] & (0x80 >> x)) ? foreground : background;
      if (frame[(row * 8 + y) * TextPixelWidth + column * 8 + x] != want) return false;
    }
  return true;
}

// The first cell where the frame differs from `cells` in the blink phase that fits best,
// or -1 when the whole frame shows them.
int32_t FirstDifference(const Frame& frame, const uint8_t* cells) {
  int32_t first[2] = {-1, -1};
  for (int32_t phase = 0; phase < 2; ++phase)
    for (int32_t cell = 0; cell < TextColumns * TextRows && first[phase] < 0; ++cell)
      if (!CellShows(frame, cell % TextColumns, cell / TextColumns, cells[cell * 2], cells[cell * 2 + 1], phase == 1))
        first[phase] = cell;
  if (first[0] < 0 || first[1] < 0) return -1;
  return first[0] > first[1] ? first[0] : first[1];
}

std::vector<uint8_t> NoiseCells() {
  ResetRandom();
  std::vector<uint8_t> cells(TextScreenBytes);
  for (uint8_t& byte : cells) byte = static_cast<uint8_t>(Rand() % 255);
  return cells;
}

struct Text {
  int32_t column, row;
  const char* text;
};

void ExpectTexts(const Frame& frame, const std::vector<Text>& texts) {
  for (const Text& t : texts) {
    const std::string text(t.text);
    for (size_t i = 0; i <= text.size(); ++i) {
      const uint8_t code = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;  // then one blank blue cell
      EXPECT_TRUE(CellShows(frame, t.column + static_cast<int32_t>(i), t.row, code, MenuColour, true))
          << "\"" << text << "\" at column " << t.column << ", row " << t.row << ", character " << i;
    }
  }
}

struct Box {
  int32_t x0, y0, x1, y1;
};

void ExpectBoxCorners(const Frame& frame, const std::vector<Box>& boxes) {
  for (const Box& b : boxes) {
    EXPECT_TRUE(CellShows(frame, b.x0, b.y0, 0xC9, MenuColour, true)) << b.x0 << "," << b.y0;
    EXPECT_TRUE(CellShows(frame, b.x1 - 1, b.y0, 0xBB, MenuColour, true)) << b.x1 << "," << b.y0;
    EXPECT_TRUE(CellShows(frame, b.x0, b.y1 - 1, 0xC8, MenuColour, true)) << b.x0 << "," << b.y1;
    EXPECT_TRUE(CellShows(frame, b.x1 - 1, b.y1 - 1, 0xBC, MenuColour, true)) << b.x1 << "," << b.y1;
  }
}

TEST(MenuScreen, KeysGiveTheEntryUnderTheArrows) {
  struct Case {
    const char* script;
    int32_t result;
  };
  const std::string up7 = "0:Up,0:Up,0:Up,0:Up,0:Up,0:Up,0:Up,0:Up,0:Up";
  std::string down16;
  for (int i = 0; i < 16; ++i) down16 += std::string(i ? "," : "") + "0:Down";
  const Case cases[] = {
      {"", 1006},                         // Enter as soon as the menu waits
      {"0:Enter", 1006},
      {up7.c_str(), 1000},                // Up at entry 0 does nothing
      {down16.c_str(), 1019},             // Down at entry 20 does nothing
      {"0:Down,0:Down,0:Escape", 1006},   // Escape after moving still gives RGB565
      {"0:Up,0:q", 1006},
      {"0:Down,0:Q", 1006},
      {"0:Down,0:Down,0:Down,0:Down,0:Space", 1021},
      {"0:Down,0:Down,0:Down,0:Down,0:Down,0:Enter", 1020},
      {"0:Up,0:x,0:Left,0:Enter", 1005},  // other keys only redraw
      {"0:Down,0:Down,0:Down,0:Down,0:Down,0:Down,0:Down,0:Down,0:Down", 1014},
      {"0:Down,9:Down", 1008},            // keys pressed while the menu waits
  };
  for (const Case& c : cases) EXPECT_EQ(RunMenu(c.script), c.result) << c.script;
}

TEST(MenuScreen, BackgroundIsTheGeneratorsFirst8000Values) {
  RunMenu("");
  const Frame first = LastFrame;
  const int32_t next = Rand();
  RunMenu("");
  EXPECT_EQ(LastFrame, first);  // the same on every run

  EXPECT_EQ(next, 1189);  // the 8,001st value of the sequence: the menu took exactly 8,000

  std::vector<uint8_t> expected = NoiseCells();
  EXPECT_EQ(expected[0], 8);    // 16838 % 255: the first character
  EXPECT_EQ(expected[1], 148);  // 5758 % 255: its attribute
  DrawBox(10, 0, 70, 3, expected.data());
  PutText(11, 1, " Screen mode settings ;) chose your bit setting's", expected.data());
  DrawBox(20, 15, 60, 38, expected.data());
  for (int32_t n = 0; n < MenuEntryCount; ++n) PutText(25, 16 + n, MenuEntries[n].label, expected.data());
  PutText(22, 22, "->", expected.data());
  PutText(56, 22, "<-", expected.data());
  DrawBox(0, 40, 80, 50, expected.data());
  for (int32_t line = 0; line < 7; ++line) PutText(1, 41 + line, MenuEntries[6].lines[line], expected.data());
  EXPECT_EQ(FirstDifference(first, expected.data()), -1);
}

TEST(MenuScreen, FinalScreenShowsTitleListArrowsAndDescription) {
  EXPECT_EQ(RunMenu("0:Down,0:Down"), 1008);
  const Frame& frame = LastFrame;
  ExpectBoxCorners(frame, {{10, 0, 70, 3}, {20, 15, 60, 38}, {0, 40, 80, 50}});
  ExpectTexts(frame, {
                         {11, 1, " Screen mode settings ;) chose your bit setting's"},
                         {25, 16, "ARGB8888"},
                         {25, 22, "RGB565     <-- RECOMENDED"},
                         {25, 26, "RGR332    <-- slow computers"},
                         {25, 28, "FAKEMODE1A   if you don't"},
                         {25, 34, "FAKEMODE3A   recomended"},
                         {25, 36, "FAKEMODE3C"},
                         {22, 24, "->"},
                         {56, 24, "<-"},
                         {1, 41, "                               1555 16bbp color mode"},
                         {1, 42, " "},
                         {1, 43, " BITS PER PIXEL: 16"},
                         {1, 45, " This is a 16bbp whit a alpha color or 15bbp as it also is called"},
                         {1, 47, " "},
                     });
  // The list and the description box are blank inside; no arrows elsewhere.
  EXPECT_TRUE(CellShows(frame, 22, 22, ' ', MenuColour, true));
  EXPECT_TRUE(CellShows(frame, 21, 37, 0xCD, MenuColour, true));
  EXPECT_TRUE(CellShows(frame, 79, 45, 0xBA, MenuColour, true));
  EXPECT_TRUE(CellShows(frame, 78, 48, ' ', MenuColour, true));
}

TEST(MenuScreen, OpeningAnimationGeometry) {
  // Set-up waits 9 retraces; animation frame n is shown 3 retraces after the one before.
  const auto tickOf = [](int32_t n) { return static_cast<uint64_t>(9 + 3 * (n + 1)); };
  struct Cell {
    int32_t column, row;
    uint8_t code;
  };
  struct Step {
    int32_t frame;
    std::vector<Cell> cells;  // box corners, mostly
    std::vector<Text> texts;
  };
  const char* highColour = "                                 Standard High Color";
  const std::vector<Step> steps = {
      {0, {{39, 39, 0xC9}, {40, 39, 0xBB}, {39, 48, 0xC8}, {40, 48, 0xBC}}, {}},
      {20, {{19, 19, 0xC9}, {60, 19, 0xBB}, {19, 28, 0xC8}, {60, 28, 0xBC}}, {}},
      {39, {{0, 0, 0xC9}, {79, 0, 0xBB}, {0, 9, 0xC8}, {79, 9, 0xBC}}, {}},
      {40, {{0, 1, 0xC9}, {79, 10, 0xBC}}, {{1, 2, highColour}}},  // i = 1
      // i = 5: the list box is drawn first, the description box then covers it.
      {44, {{0, 5, 0xC9}, {79, 14, 0xBC}, {38, 9, ' '}}, {{1, 6, highColour}}},
      {59, {{30, 5, 0xC9}, {49, 16, 0xBC}, {0, 20, 0xC9}, {79, 29, 0xBC}}, {{1, 21, highColour}}},  // i = 20
      {79, {{20, 0, 0xC9}, {59, 21, 0xBC}, {0, 40, 0xC9}, {79, 49, 0xBC}}, {{1, 41, highColour}}},  // i = 40
      {80, {{38, 0, 0xC9}, {41, 0, 0xBB}, {20, 1, 0xC9}, {59, 23, 0xBC}, {0, 40, 0xC9}},  // j = 1
       {{25, 2, "ARGB8888"}, {25, 22, "FAKEMODE3C"}, {1, 44, "                                               USE THIS!!"}}},
      {93, {{12, 0, 0xC9}, {67, 2, 0xBC}, {20, 14, 0xC9}, {59, 36, 0xBC}, {79, 49, 0xBC}},  // j = 14
       {{25, 15, "ARGB8888"}, {25, 35, "FAKEMODE3C"}, {1, 41, highColour}}},
  };
  WantedTicks.clear();
  for (const Step& s : steps) WantedTicks.push_back(tickOf(s.frame));
  RunMenu("");
  WantedTicks.clear();
  for (const Step& s : steps) {
    const uint64_t tick = tickOf(s.frame);
    ASSERT_FALSE(FramesByTick[tick].empty()) << "frame " << s.frame;
    // A blink of the screen can show the old frame again on ticks divisible by 16.
    const Frame& frame = FramesByTick[tick][tick % 16 == 0 && FramesByTick[tick].size() > 1 ? 1 : 0];
    SCOPED_TRACE("frame " + std::to_string(s.frame));
    for (const Cell& c : s.cells)
      EXPECT_TRUE(CellShows(frame, c.column, c.row, c.code, MenuColour, true)) << c.column << "," << c.row;
    ExpectTexts(frame, s.texts);
  }
  // The key loop draws its first screen at once after the last animation frame.
  ASSERT_EQ(FramesByTick[tickOf(93)].size(), 2u);
  ExpectTexts(FramesByTick[tickOf(93)][1], {{25, 16, "ARGB8888"}, {22, 22, "->"}});
}

TEST(MenuScreen, DrawBoxAndPutTextCells) {
  std::vector<uint8_t> screen(TextScreenBytes + 16, 0xEE);
  const auto cell = [&](int32_t column, int32_t row) {
    return std::pair<int, int>(screen[(row * 80 + column) * 2], screen[(row * 80 + column) * 2 + 1]);
  };
  DrawBox(2, 1, 6, 4, screen.data());
  const uint8_t rows[3][4] = {{0xC9, 0xCD, 0xCD, 0xBB}, {0xBA, 0x20, 0x20, 0xBA}, {0xC8, 0xCD, 0xCD, 0xBC}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(cell(2 + c, 1 + r), std::make_pair(int(rows[r][c]), 0x13));
  EXPECT_EQ(cell(1, 1).first, 0xEE);
  EXPECT_EQ(cell(6, 2).first, 0xEE);
  EXPECT_EQ(cell(2, 4).first, 0xEE);

  PutText(10, 10, " ", screen.data());  // a one-character blank line, then the blank blue cell
  EXPECT_EQ(cell(10, 10), std::make_pair(0x20, 0x13));
  EXPECT_EQ(cell(11, 10), std::make_pair(0x00, 0x13));
  EXPECT_EQ(cell(12, 10).first, 0xEE);

  PutText(78, 5, "abc", screen.data());  // runs on into the next row, as in screen memory
  EXPECT_EQ(cell(79, 5), std::make_pair(int('b'), 0x13));
  EXPECT_EQ(cell(0, 6), std::make_pair(int('c'), 0x13));
  EXPECT_EQ(cell(1, 6), std::make_pair(0x00, 0x13));

  PutText(79, 49, "xyz", screen.data());  // nothing is written past the screen
  EXPECT_EQ(cell(79, 49), std::make_pair(int('x'), 0x13));
  for (int32_t i = TextScreenBytes; i < TextScreenBytes + 16; ++i) EXPECT_EQ(screen[i], 0xEE);
}

TEST(MenuScreen, EntryTable) {
  const int32_t ids[MenuEntryCount] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1021,
                                       1020, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019};
  for (int32_t n = 0; n < MenuEntryCount; ++n) EXPECT_EQ(MenuEntries[n].modeId, ids[n]) << n;
  EXPECT_STREQ(MenuEntries[2].lines[5], MenuEntries[1].lines[5]);
  EXPECT_STREQ(MenuEntries[9].lines[4], " This is a 16bbp whit a alpha color or 15bbp as it also is called");
  EXPECT_STREQ(MenuEntries[17].lines[2], " BITS PER PIXEL = 12");
  EXPECT_STREQ(MenuEntries[13].lines[5], " Display pixels are organised in a way that gives a checkered ");
  EXPECT_STREQ(MenuEntries[4].lines[5], " 32/24bbp mode insted of 16bbp.. But the most effekts included all the 3d ");
}

}  // namespace
