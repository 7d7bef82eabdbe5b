#include "effects/TunnelTable.h"
// Placeholder until the table is written.
uint16_t* TunnelTable = nullptr;
void BuildTunnelTable(float, float) {}
