#pragma once
#include <cstdint>

// What the show reports about itself while it runs: the capture program's trace
// and the tests listen; the show itself never depends on a listener.
enum class ShowEvent { PartStart, PartEnd, MusicStart, SyncChange };

using ShowEventListener = void (*)(ShowEvent event, const char* name, int32_t value);
void SetShowEventListener(ShowEventListener listener);
void ReportShowEvent(ShowEvent event, const char* name, int32_t value = 0);
