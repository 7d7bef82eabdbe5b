#pragma once
#include <cstdint>

// Per-pixel texel indices of a tunnel seen down its axis: low byte the angle,
// high byte the depth. 64,000 entries, rows of 320.
extern uint16_t* TunnelTable;

void BuildTunnelTable(float depthScale, float turns);
