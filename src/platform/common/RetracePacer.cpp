/*
 * Converts between nanosecond times and retrace numbers at 70 Hz; each wait stores its target in
 * the pacer, and the next wait counts on from it.
 */
#include "platform/common/RetracePacer.h"

#include <algorithm>

namespace {

constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t Rate = 70;

}  // namespace

int64_t RetraceIndexAt(const RetracePacer& pacer, int64_t nowNs) {
  return std::max<int64_t>(0, nowNs - pacer.startNs) * Rate / NsPerSecond;
}

int64_t RetraceTime(const RetracePacer& pacer, int64_t index) {
  // Rounded up, so that the clock's index at that moment is `index`.
  return pacer.startNs + (index * NsPerSecond + Rate - 1) / Rate;
}

int64_t RetraceWaitUntil(RetracePacer& pacer, int64_t nowNs) {
  const int64_t current = RetraceIndexAt(pacer, nowNs);
  int64_t target = pacer.last + 1;
  // With last at 9 the target is 10: at current 12 it stays and the wait ends at once, at 13 it
  // becomes 14.
  if (pacer.last < 0 || current - target >= RetraceCatchUp) target = current + 1;
  pacer.last = target;
  return std::max(nowNs, RetraceTime(pacer, target));
}
