// The program in the page: the show in real time. The page hears of the show's events
// as they happen, with the time they reach it.
#include "base/ShowEvents.h"
#include "platform/web/WebInternal.h"
#include "show/Show.h"

namespace {

void TellPage(ShowEvent event, const char* name, int32_t value) {
  obuk_show_event(static_cast<int32_t>(event), name, value);
  if (event == ShowEvent::MusicStart) WebNoteMusicStart();
}

}  // namespace

int main() {
  SetShowEventListener(TellPage);
  RunShow();
}
