// "obuk.raw": the relief under the lit water, 320 x 200 heights. The letters
// "OBUK" rise from a low, gently rolling floor on smooth slopes; the floor stays
// below 64 so that raindrops fall around the letters and never on them.
#include <algorithm>
#include <cmath>

#include "content/Art.h"
#include "content/Content.h"
#include "content/Relief.h"

std::vector<uint8_t> MakeRelief() {
  constexpr int32_t W = ReliefWidth, H = ReliefHeight;
  const float pen = 9, slope = 14;
  const StrokeText text = CentredText("OBUK", 160, 100, 72, pen, 6, 0.1f);
  const Field distance = DistanceToText(W, H, text, pen + slope + 2);
  std::vector<uint8_t> relief(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float floor = 18 + 36 * Fbm(fx / 40, fy / 40, 4, 901);  // 18..54
      // Inside coordinate: 0 at the foot of the slope, `slope` where the top begins.
      const float s = pen + slope * 0.4f - distance.At(x, y);
      const float rise = SmoothStep(0, slope, s);
      // A rounded top: the middle of each stroke stands a little higher.
      const float crown = SmoothStep(slope * 0.6f, slope + pen, s) * 25;
      const float h = floor + (205 - floor) * rise + crown;
      relief[static_cast<size_t>(y) * W + static_cast<size_t>(x)] =
          static_cast<uint8_t>(std::clamp(static_cast<int32_t>(std::lround(h)), 0, 255));
    }
  }
  return relief;
}

void AddRelief(std::vector<ArchiveFile>& files) { files.push_back({"obuk.raw", MakeRelief()}); }
