#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t ReliefWidth = 320;
constexpr int32_t ReliefHeight = 200;
// Floor heights stay below this; raindrops fall only there.
constexpr int32_t ReliefFloorLimit = 64;

// 320 x 200 heights, rows of 320.
std::vector<uint8_t> MakeRelief();
