#pragma once
#include <cstdint>
#include <vector>

// The application icon for the desktop's menus: the first letter of the loading
// picture's logo, in the same lettering, over a night sky and a glowing floor, on a
// tile with rounded corners that are see-through.
struct IconPicture {
  int32_t size = 0;              // width and height
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top, alpha not premultiplied
};

// The sizes of the hicolor theme's folders the icon is installed in.
constexpr int32_t IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// One picture for each of IconSizes, in that order, all reduced from one large drawing.
std::vector<IconPicture> MakeIcons();
