// The program in the page. The page starts it without arguments for the show in real
// time, or with "--virtual" and obuk-capture's options for the test mode, which is the
// capture program itself, compiled in with its main renamed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ShowEvents.h"
#include "platform/web/WebInternal.h"
#include "show/Show.h"

int CaptureMain(int argc, char** argv);

namespace {

// What the page learns of the show: its events, and under the virtual rules how long
// the frames of each part took on the page's clock.
struct ShowWatch {
  ShowEventListener captureListener = nullptr;
  bool inPart = false;
  double lastFrame = 0;
  std::vector<float> frameMs;
};

ShowWatch Watch;

void PartFrames(const char* name) {
  std::vector<float>& ms = Watch.frameMs;
  float median = 0;
  if (!ms.empty()) {
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    median = ms[ms.size() / 2];
  }
  obuk_part_frames(name, static_cast<int32_t>(ms.size()), median);
  ms.clear();
}

void WatchShow(ShowEvent event, const char* name, int32_t value) {
  if (Watch.captureListener) Watch.captureListener(event, name, value);
  obuk_show_event(static_cast<int32_t>(event), name, value);
  if (event == ShowEvent::MusicStart) WebNoteMusicStart();
  if (event == ShowEvent::PartStart) {
    Watch.inPart = true;
    Watch.lastFrame = WebNow();
    Watch.frameMs.clear();
  } else if (event == ShowEvent::PartEnd) {
    Watch.inPart = false;
    if (Web.rules == WebRules::Virtual) PartFrames(name);
  }
}

}  // namespace

void WebFrameShown() {
  if (!Watch.inPart) return;
  const double now = WebNow();
  Watch.frameMs.push_back(static_cast<float>(now - Watch.lastFrame));
  Watch.lastFrame = now;
}

// The capture's own listener, which prints its trace, hears the events first.
void CaptureSetShowEventListener(ShowEventListener listener) { Watch.captureListener = listener; }

int main(int argc, char** argv) {
  SetShowEventListener(WatchShow);
  if (argc > 1 && std::strcmp(argv[1], "--virtual") == 0) {
    Web.rules = WebRules::Virtual;
    Web.lastYield = WebNow();
    argv[1] = argv[0];
    return CaptureMain(argc - 1, argv + 1);
  }
  RunShow();
}
