#include "support/WaterSupport.h"

#include "assets/Tables.h"
#include "effects/WaterSimd.h"

PaddedHeightMap::PaddedHeightMap() : bytes(HeightMapBytes, 0) {}

uint8_t* PaddedHeightMap::cells() { return bytes.data() + HeightMapMargin; }

std::vector<bool> Avx2Choices() { return UseAvx2 ? std::vector<bool>{true, false} : std::vector<bool>{false}; }

Avx2Choice::Avx2Choice(bool use) : saved(UseAvx2) { UseAvx2 = use; }

Avx2Choice::~Avx2Choice() { UseAvx2 = saved; }
