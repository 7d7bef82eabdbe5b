// The text screen's font and its rendering.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/TextScreen.h"
#include "platform/common/TextFont.h"

namespace {

TEST(MenuFont, EveryCodeHasItsOwnGlyph) {
  // Only the null character, space and the no-break space (0xFF) are blank.
  std::set<std::vector<uint8_t>> seen;
  for (int32_t code = 0; code < 256; ++code) {
    const uint8_t* glyph = TextGlyph(static_cast<uint8_t>(code));
    const std::vector<uint8_t> rows(glyph, glyph + 8);
    const bool blank = rows == std::vector<uint8_t>(8, 0);
    EXPECT_EQ(blank, code == 0 || code == 0x20 || code == 0xFF) << code;
    if (!blank) {
      EXPECT_TRUE(seen.insert(rows).second) << "glyph of " << code << " repeats another";
    }
  }
}

TEST(MenuFont, BoxLinesMeetAtTheCellEdges) {
  // Double lines of the menu's boxes join from cell to cell: the horizontal line runs
  // through both ends of 0xCD, the vertical through top and bottom of 0xBA, and the
  // corners open toward their two arms only.
  const uint8_t* horizontal = TextGlyph(0xCD);
  const uint8_t* vertical = TextGlyph(0xBA);
  const uint8_t* topLeft = TextGlyph(0xC9);
  const uint8_t* bottomRight = TextGlyph(0xBC);
  for (int32_t row = 0; row < 8; ++row) {
    EXPECT_EQ(horizontal[row] & 0x81, (horizontal[row] & 0x80) ? 0x81 : 0) << row;
    EXPECT_EQ(topLeft[row] & 0x80, 0) << row;        // nothing leaves to the left
    EXPECT_EQ(bottomRight[row] & 0x01, 0) << row;    // nor to the right
  }
  EXPECT_EQ(vertical[0], vertical[7]);
  EXPECT_NE(vertical[0], 0);
  EXPECT_EQ(topLeft[0], 0);       // nothing leaves upward
  EXPECT_EQ(topLeft[7], vertical[7]);
  EXPECT_EQ(bottomRight[7], 0);   // nor downward
  EXPECT_EQ(bottomRight[0], vertical[0]);
}

TEST(MenuFont, RenderUsesTheTextPaletteAndBlinks) {
  std::vector<uint8_t> cells(TextScreenBytes, 0);
  cells[0] = 0xDB;  // full block: foreground only
  cells[1] = 0x4E;  // yellow on red
  cells[2] = 0x00;  // blank: background only
  cells[3] = 0xF1;  // blinking, background 7 (bit 7 is blink, not bright)
  cells[4] = 0xDB;
  cells[5] = 0x9C;  // blinking light red on blue
  std::vector<uint32_t> on(TextPixelWidth * TextPixelHeight), off(on.size());
  RenderTextScreen(cells.data(), true, on.data());
  RenderTextScreen(cells.data(), false, off.data());
  EXPECT_EQ(on[0], 0xFFFF55u);
  EXPECT_EQ(on[7 * TextPixelWidth + 7], 0xFFFF55u);
  EXPECT_EQ(on[8], 0xAAAAAAu);
  EXPECT_EQ(on[16], 0xFF5555u);
  EXPECT_EQ(off[16], 0x0000AAu);  // a blinking character shows only its background
  EXPECT_EQ(off[0], 0xFFFF55u);
  EXPECT_EQ(on[8 * TextPixelWidth], 0x000000u);  // row 1 of cells: black
}

}  // namespace
