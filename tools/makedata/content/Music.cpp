// Placeholder until the music is written.
#include "content/Content.h"
std::vector<uint8_t> ComposeTitleModule() { return {}; }
std::vector<uint8_t> ComposeTunnelModule() { return {}; }
std::vector<uint8_t> ComposeGreetingsModule() { return {}; }
