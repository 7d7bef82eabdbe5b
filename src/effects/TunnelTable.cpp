#include "effects/TunnelTable.h"

#include <cmath>
#include <cstdlib>

#include "base/Trunc.h"
#include "base/ExactMath.h"

uint16_t* TunnelTable = nullptr;

void BuildTunnelTable(float depthScale, float turns) {
  // Start-up builds the table once; a second call (tests) replaces it.
  std::free(TunnelTable);
  TunnelTable = static_cast<uint16_t*>(std::malloc(320 * 200 * sizeof(uint16_t)));
  // Pi in single precision lies slightly above pi, which keeps the angle term
  // just below its multiples of 128 * turns.
  const float pi = static_cast<float>(4.0 * ExactAtan(1.0));
  double angles[161];
  for (int32_t i = 0; i < 200; ++i) {
    const double dy = i - 100;
    // atan2 is odd in its first argument, bit for bit: a row needs it for 0 .. 160 only.
    for (int32_t a = 0; a <= 160; ++a) angles[a] = ExactAtan2(static_cast<double>(a), dy);
    for (int32_t j = 0; j < 320; ++j) {
      // The angle is taken about column 159, the distance about column 160.
      const int32_t a = j - 159;
      const double angle = a < 0 ? -angles[-a] : angles[a];
      const double u = 128.0 * static_cast<double>(turns) * angle / static_cast<double>(pi);
      const double dx = j - 160;
      const double d = std::sqrt(dx * dx + dy * dy);
      const int16_t v = d == 0.0 ? int16_t{0}
                                 : static_cast<int16_t>(TruncTo<int32_t>(static_cast<double>(depthScale) / d));
      TunnelTable[i * 320 + j] = static_cast<uint16_t>(TruncTo<int32_t>(u + 256.0 * v));
    }
  }
}
