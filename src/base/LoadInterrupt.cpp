/*
 * Keeps one replaceable callback; installing null turns polling back into nothing.
 */
#include "base/LoadInterrupt.h"

namespace {
LoadInterruptCheck Check = nullptr;
}

void SetLoadInterruptCheck(LoadInterruptCheck check) { Check = check; }

void PollLoadInterrupt() {
  if (Check) Check();
}
