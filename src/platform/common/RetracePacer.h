#pragma once
#include <cstdint>

// The text screen's retrace wait on a steady 70 Hz clock. Each wait returns at the retrace
// after the one the previous wait returned at, so the time spent between waits (a present
// that blocks on a 60 Hz monitor's vsync, 16.7 ms) does not add up: a wait whose retrace
// has already passed returns at once. Only a caller more than `RetraceCatchUp` retraces
// behind (the first wait, or one after a long pause) counts afresh from the next retrace.

constexpr int64_t RetraceCatchUp = 3;

struct RetracePacer {
  int64_t startNs = 0;  // the moment of retrace 0
  int64_t last = -1;    // the retrace the previous wait returned at; -1: none yet
};

// The index of the retrace at or before `nowNs` (0 before the start).
int64_t RetraceIndexAt(const RetracePacer& pacer, int64_t nowNs);

// The moment of retrace `index` (0 or more).
int64_t RetraceTime(const RetracePacer& pacer, int64_t index);

// Counts one wait that begins at `nowNs` and returns the moment it ends (not before
// `nowNs` when its retrace has passed already: then it returns at once).
int64_t RetraceWaitUntil(RetracePacer& pacer, int64_t nowNs);
