/*
 * Passes each event straight to one replaceable listener, or drops it without one.
 */
#include "base/ShowEvents.h"

namespace {
ShowEventListener Listener = nullptr;
}

void SetShowEventListener(ShowEventListener listener) { Listener = listener; }

void ReportShowEvent(ShowEvent event, const char* name, int32_t value) {
  if (Listener) Listener(event, name, value);
}
