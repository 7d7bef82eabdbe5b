#include "effects/Parts.h"
// Placeholder until the part is written.
void RunLitWater(int32_t) {}
