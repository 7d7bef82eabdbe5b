/*
 * Supplies the water tests with zeroed height maps, a light map and a scoped override of the
 * shared UseAvx2 flag.
 */
#include "support/WaterSupport.h"

#include <cmath>

#include "assets/Tables.h"
#include "effects/LitWater.h"
#include "effects/WaterSimd.h"

PaddedHeightMap::PaddedHeightMap() : bytes(HeightMapBytes, 0) {}

uint8_t* PaddedHeightMap::cells() { return bytes.data() + HeightMapMargin; }

std::vector<uint8_t> SpotLight() {
  std::vector<uint8_t> light(LitWaterLightBytes, 0);
  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t c = 0; c < 256; ++c) {
      const float x = (c - 128) / 128.0f, y = (r - 128) / 128.0f;
      float v = 1.0f - std::sqrt(x * x + y * y);
      if (v < 0) v = 0;
      // The centre gives (64 + 191) * 0.125 = 31.875, stored as 31; a radius of 128 or more gives
      // 0.
      light[r * 256 + c] = static_cast<uint8_t>((64 * std::pow(v, 9.0f) + 191 * v) * 0.125f);
    }
  }
  return light;
}

std::vector<bool> Avx2Choices() { return UseAvx2 ? std::vector<bool>{true, false} : std::vector<bool>{false}; }

// Overlapping choices must end in reverse order, since each puts back the value it found.
Avx2Choice::Avx2Choice(bool use) : saved(UseAvx2) { UseAvx2 = use; }

Avx2Choice::~Avx2Choice() { UseAvx2 = saved; }
