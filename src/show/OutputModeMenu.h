#pragma once
#include <cstdint>

// The text-mode menu that picks the output pixel format, before the display opens.

// One entry of the menu: its label in the list, the display kit's id of its format and
// the seven lines of its description.
struct MenuEntry {
  const char* label;
  int32_t modeId;
  const char* lines[7];
};

constexpr int32_t MenuEntryCount = 21;
constexpr int32_t MenuFirstSelection = 6;  // "RGB565     <-- RECOMENDED"
extern const MenuEntry MenuEntries[MenuEntryCount];

// Where the chosen menu shows its list: entry i's label in row MenuListRow + i from
// column MenuLabelColumn, inside a box of columns MenuBoxLeft to MenuBoxRight, and the
// choice marked by "->" at column MenuMarkColumn of its row.
constexpr int32_t MenuListRow = 16;
constexpr int32_t MenuLabelColumn = 25;
constexpr int32_t MenuMarkColumn = 22;
constexpr int32_t MenuBoxLeft = 20;
constexpr int32_t MenuBoxRight = 60;

// The attribute of every box and text of the menu: cyan on blue.
constexpr uint8_t MenuColour = 0x13;

// The off-screen screens (8,000 bytes each) while the menu runs: every frame is
// composed in WorkScreen over the unchanging random NoiseScreen. Null otherwise.
extern uint8_t* WorkScreen;
extern uint8_t* NoiseScreen;

// A double-line box of (x1 - x0) columns by (y1 - y0) rows with its top-left cell at
// (x0, y0), its inside blank, all in MenuColour.
void DrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* screen);

// The text from cell (column, row) on, in MenuColour, then one cell of character 0.
void PutText(int32_t column, int32_t row, const char* text, uint8_t* screen);

// Runs the menu: opening animation, then keys until a choice. Returns the ModeId.
int32_t OutputModeMenu();
