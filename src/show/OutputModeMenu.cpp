/*
 * Lets the user pick an output mode on the text screen and returns that mode's id. A frame is
 * built in WorkScreen by copying NoiseScreen over it and then drawing boxes and texts on top,
 * later ones covering earlier ones, and is handed to TextScreenShow whole. OutputModeMenu owns
 * both buffers: it allocates them, plays the opening animation, then alternates between drawing
 * the menu and reading a key until a choice is made. The drawing helpers in between rely on the
 * buffers being there.
 */
#include "show/OutputModeMenu.h"

#include <cstring>

#include "base/Random.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"

// clang-format off
const MenuEntry MenuEntries[MenuEntryCount] = {
    {"ARGB8888", 1000, {"                               32bbp True Color", " ", " BITS PER PIXEL: 32", " ", " This is the 32bbp mode to use if you MUST use 32bbp..", " I strongly recomend you to use 16bbp HIGH color mode insted !!!", " "}},
    {"ABGR8888", 1001, {"                               32bbp True Color", " ", " BITS PER PIXEL: 32", " ", " This mode is NOT recomended to use...", " It uses a different bit layout then what we use in this demo..", " "}},
    {"BGRA8888", 1002, {"                               32bbp True Color", " ", " BITS PER PIXEL: 32", " ", " This mode is NOT recomended to use...", " It uses a different bit layout then what we use in this demo..", " "}},
    {"RGBA8888", 1003, {"                               32bbp True Color", " ", " BITS PER PIXEL: 32", " ", " This mode is NOT recomended to use...", " It uses a different bit layout then what we use in this demo..", " "}},
    {"RGB888", 1004, {"                                 24bbp True Color", " ", " BITS PER PIXEL: 24", " ", " This mode is 320x200 24bbp.. Some of the effekt in this demo (not many) uses", " 32/24bbp mode insted of 16bbp.. But the most effekts included all the 3d ", " parts will go a lot slower..."}},
    {"BGR888", 1005, {"                                 24bbp True Color", " ", " BITS PER PIXEL: 24", " ", " This mode uses a different bitwise layout then what we use in this demo..", " This mode is NOT recomended..", " "}},
    {"RGB565     <-- RECOMENDED", 1006, {"                                 Standard High Color", " ", " BITS PER PIXEL: 16", "                                               USE THIS!!", " This mode is STRONGLEY RECOMENDED.. the most effekts in this demo is made", " made in this mode.. And those that aren't are pretty fast so there is time", " to emulate them .."}},
    {"BGR565", 1007, {"                                 Another High Color mode", " ", " BITS PER PIXEL: 16", "                                               USE THIS!!", " This mode is another high color mode.. It has the bitwise layout on another", " Way then we use in this demo.. This mode is NOT recomended to use...", " "}},
    {"ARGB1555", 1008, {"                               1555 16bbp color mode", " ", " BITS PER PIXEL: 16", " ", " This is a 16bbp whit a alpha color or 15bbp as it also is called", " ", " "}},
    {"ABGR1555", 1009, {"                               1555 16bbp color mode", " ", " BITS PER PIXEL: 16", " ", " This is a 16bbp whit a alpha color or 15bbp as it also is called", " ", " "}},
    {"RGR332    <-- slow computers", 1021, {"                                  8bbp COLOR", " ", " BITS PER PIXEL: 8", " ", " 320x200 8bbp whit a 332 color pallete to emulate 320x200 16/32bbp screen", " modes", " "}},
    {"GREY8", 1020, {"                                8bpp GREY SCALE", " ", " BITS PER PIXEL: 8", " ", " Standard mode13h whit a gray scale pallete to emulate 320x200 16/32bbp into", " 320x200 whit a nice grayscale ;)", " "}},
    {"FAKEMODE1A   if you don't", 1011, {"                             FakeMode1A", " ", " BITS PER PIXEL = 18", " This is a 320x600 8bbp tweaked mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'lined' fakemode.", " Display pixels are organised in a way that gives a horizontal lined", " appearance on the screen."}},
    {"FAKEMODE1B   have VESA2.0", 1012, {"                             FakeMode1B", " ", " BITS PER PIXEL = 18", " This is a 320x600 8bbp tweaked mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'checked' fakemode.", " Display pixels are organised in a way that gives a checkered ", " appearance on the screen."}},
    {"FAKEMODE1C   or newer.", 1013, {"                             FakeMode1C", " ", " BITS PER PIXEL = 18", " This is a 320x600 8bbp tweaked mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'zig-zag' fakemode.", " Display pixels are organised in a way that gives a zig-zagged", " appearance on the screen."}},
    {"FAKEMODE2A   One of these", 1014, {"                             FakeMode2A", " ", " BITS PER PIXEL = 14", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'lined' fakemode.", " Display pixels are organised in a way that gives a horizontal lined", " appearance on the screen."}},
    {"FAKEMODE2B   FAKEMODE'S", 1015, {"                             FakeMode2B", " ", " BITS PER PIXEL = 14", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'checked' fakemode.", " Display pixels are organised in a way that gives a checkered ", " appearance on the screen."}},
    {"FAKEMODE2C   would be", 1016, {"                             FakeMode2C", " ", " BITS PER PIXEL = 12", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'zig-zag' fakemode.", " Display pixels are organised in a way that gives a zig-zagged", " appearance on the screen."}},
    {"FAKEMODE3A   recomended", 1017, {"                             FakeMode3A", " ", " BITS PER PIXEL = 12", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'lined' fakemode.", " Display pixels are organised in a way that gives a horizontal lined", " appearance on the screen."}},
    {"FAKEMODE3B", 1018, {"                             FakeMode3B", " ", " BITS PER PIXEL = 12", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'checked' fakemode.", " Display pixels are organised in a way that gives a checkered ", " appearance on the screen."}},
    {"FAKEMODE3C", 1019, {"                             FakeMode3C", " ", " BITS PER PIXEL = 12", " 320x400 8bbp Truecolor emulation mode to emulate 320x200 16/32bbp modes.", " The memory layout of the screen will be in a 'zig-zag' fakemode.", " Display pixels are organised in a way that gives a zig-zagged", " appearance on the screen."}},
};
// clang-format on

uint8_t* WorkScreen = nullptr;
// The fixed random background, filled once per menu and only copied from afterwards. Both pointers
// are null outside OutputModeMenu.
uint8_t* NoiseScreen = nullptr;

namespace {

// Cells are numbered row after row, as they lie in the screen memory: a text that runs
// past column 79 goes on in the next row. Nothing is written outside the screen.
void PutCell(int32_t cell, uint8_t code, uint8_t* screen) {
  // This only guards the ends of the screen memory. A column below 0 or past the last one is not
  // clipped but lands in the neighbouring row.
  if (cell < 0 || cell >= TextColumns * TextRows) return;
  screen[cell * 2] = code;
  screen[cell * 2 + 1] = MenuColour;
}

void WaitRetraces(int32_t count) {
  for (int32_t i = 0; i < count; ++i) WaitRetrace();
}

// Writes the entry's seven lines from column 1 on, which leaves the left border at column 0
// intact. With row 41 they fill rows 41 to 47, inside the box drawn over rows 40 to 49.
void PutDescription(int32_t row, int32_t entry, uint8_t* screen) {
  for (int32_t line = 0; line < 7; ++line) PutText(1, row + line, MenuEntries[entry].lines[line], screen);
}

void PutLabels(int32_t row, uint8_t* screen) {
  for (int32_t entry = 0; entry < MenuEntryCount; ++entry) PutText(MenuLabelColumn, row + entry, MenuEntries[entry].label, screen);
}

// One frame of the opening animation: composed over the noise, shown after 3 retraces.
void ShowAnimationFrame() {
  WaitRetraces(3);
  TextScreenShow(WorkScreen);
}

// Runs 40 + 40 + 14 = 94 frames of 3 retraces each, 282 in all, or about 4 seconds at 70 Hz. No
// key is read here, so the animation cannot be skipped; keys the backend has buffered meanwhile
// take effect in the menu loop. Each frame starts from the noise again, so a moving box leaves no
// trail.
void RunOpeningAnimation() {
  // A box ten rows high widens from the middle while it rises: k = 0 gives columns 39 to 40 at
  // rows 39 to 48, k = 39 gives columns 0 to 79 at rows 0 to 9.
  for (int32_t k = 0; k < 40; ++k) {
    std::memcpy(WorkScreen, NoiseScreen, TextScreenBytes);
    DrawBox(39 - k, 39 - k, 41 + k, 49 - k, WorkScreen);
    ShowAnimationFrame();
  }
  // The full-width box slides down with the first selection's description inside it, from row 1 to
  // row 40, the place where ShowMenu keeps it.
  for (int32_t i = 1; i <= 40; ++i) {
    std::memcpy(WorkScreen, NoiseScreen, TextScreenBytes);
    // The future list box opens behind the sliding one, growing by whole-number halves and
    // quarters: i = 5 gives columns 38 to 41 and rows 9 to 12, i = 40 gives columns 20 to 59 and
    // rows 0 to 21. It is drawn first so that the sliding box covers it where they overlap.
    if (i > 4) DrawBox(40 - i / 2, 10 - i / 4, 40 + i / 2, 12 + i / 4, WorkScreen);
    DrawBox(0, i, 80, 10 + i, WorkScreen);
    PutDescription(i + 1, MenuFirstSelection, WorkScreen);
    ShowAnimationFrame();
  }
  // The list box moves down one row per frame with its labels just below the top border, while the
  // title box widens above it by two columns on each side. At j = 14 the title box spans columns
  // 12 to 67 and the list box rows 14 to 36.
  for (int32_t j = 1; j <= 14; ++j) {
    std::memcpy(WorkScreen, NoiseScreen, TextScreenBytes);
    DrawBox(40 - 2 * j, 0, 40 + 2 * j, 3, WorkScreen);
    DrawBox(20, j, 60, 23 + j, WorkScreen);
    PutLabels(j + 1, WorkScreen);
    DrawBox(0, 40, 80, 50, WorkScreen);
    PutDescription(41, MenuFirstSelection, WorkScreen);
    ShowAnimationFrame();
  }
}

// Redraws the whole screen for the given selection, so the old marks and description vanish
// without being erased. The selection must be a valid index into MenuEntries, as it is used
// unchecked.
void ShowMenu(int32_t selection) {
  std::memcpy(WorkScreen, NoiseScreen, TextScreenBytes);
  DrawBox(10, 0, 70, 3, WorkScreen);
  PutText(11, 1, " Screen mode settings ;) chose your bit setting's", WorkScreen);
  // 23 rows with the borders, which leaves 21 inside, one for each entry; a longer list needs a
  // taller box.
  DrawBox(MenuBoxLeft, MenuListRow - 1, MenuBoxRight, MenuListRow + 22, WorkScreen);
  PutLabels(MenuListRow, WorkScreen);
  // The web backend's MenuMarkRow looks for these two characters in this column to find out that
  // the menu is up and which entry is chosen. Changing the mark or its place stops taps and the
  // wheel there from working.
  PutText(MenuMarkColumn, MenuListRow + selection, "->", WorkScreen);
  PutText(56, MenuListRow + selection, "<-", WorkScreen);
  DrawBox(0, 40, 80, 50, WorkScreen);
  PutDescription(41, selection, WorkScreen);
  TextScreenShow(WorkScreen);
}

}  // namespace

// Draws a double-line frame filled with spaces, which hides what was beneath. x1 and y1 are
// exclusive: (0, 40, 80, 50) covers columns 0 to 79 and rows 40 to 49. A width or height of zero
// or less draws nothing.
void DrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* screen) {
  const int32_t width = x1 - x0;
  const int32_t height = y1 - y0;
  for (int32_t row = 0; row < height; ++row) {
    const bool top = row == 0;
    const bool bottom = row == height - 1;
    for (int32_t column = 0; column < width; ++column) {
      const bool left = column == 0;
      const bool right = column == width - 1;
      uint8_t code = 0x20;
      if (top) {
        code = left ? 0xC9 : right ? 0xBB : 0xCD;
      } else if (bottom) {
        code = left ? 0xC8 : right ? 0xBC : 0xCD;
      } else if (left || right) {
        code = 0xBA;
      }
      PutCell((y0 + row) * TextColumns + x0 + column, code, screen);
    }
  }
}

void PutText(int32_t column, int32_t row, const char* text, uint8_t* screen) {
  int32_t cell = row * TextColumns + column;
  for (const char* c = text; *c != 0; ++c, ++cell) PutCell(cell, static_cast<uint8_t>(*c), screen);
  // The closing zero takes up a cell too, so a text overwrites one cell more than its length: "->"
  // changes three cells. Whatever has to stay right behind a text must be drawn after it.
  PutCell(cell, 0, screen);
}

int32_t OutputModeMenu() {
  // The screen has to be open before the first frame: the web backend's TextScreenShow presents
  // nothing while no text screen is showing.
  TextScreenOpen();
  WorkScreen = new uint8_t[TextScreenBytes]();
  NoiseScreen = new uint8_t[TextScreenBytes];
  // Characters and colour bytes alike become random, from 0 to 254. The buffer was allocated
  // without being cleared, so the loop has to reach every byte.
  for (int32_t i = 0; i < TextScreenBytes; ++i) NoiseScreen[i] = static_cast<uint8_t>(Rand() % 255);
  WaitRetraces(9);

  RunOpeningAnimation();

  int32_t selection = MenuFirstSelection;
  bool chosen = false;
  while (!chosen) {
    ShowMenu(selection);
    const int32_t key = ReadKey();
    if (key == 'q' || key == 'Q' || key == KeyEscape) {
      // Leaving the menu is no cancel: the mark's position is dropped and the first selection's
      // mode is returned, which the caller cannot tell from a normal choice.
      selection = MenuFirstSelection;
      chosen = true;
    } else if (key == KeyEnter || key == KeySpace) {
      chosen = true;
    } else if (key == KeyExtended) {
      // An extended key comes as two codes. The second must be taken here, or the next turn would
      // read the scan code as an ordinary key.
      const int32_t scan = ReadKey();
      // The selection stops at both ends and does not wrap. The web backend's
      // MenuChoiceAfterWaitingKeys predicts the outcome of waiting keys by the same rule, so the
      // two must change together.
      if (scan == ScanUp && selection > 0) --selection;
      if (scan == ScanDown && selection < MenuEntryCount - 1) ++selection;
    }
  }

  delete[] WorkScreen;
  delete[] NoiseScreen;
  WorkScreen = nullptr;
  NoiseScreen = nullptr;
  // The id comes from the table, since it does not follow the entry's position: index 10 gives
  // 1021 and index 11 gives 1020.
  return MenuEntries[selection].modeId;
}
