// The program in the page. The page starts it without arguments for the show in real
// time, or with "--virtual" and obuk-capture's options for the test mode, which is the
// capture program itself, compiled in with its main renamed.
#include <cstring>

#include "platform/web/WebInternal.h"
#include "show/Show.h"

int CaptureMain(int argc, char** argv);

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--virtual") == 0) {
    Web.rules = WebRules::Virtual;
    Web.lastYield = WebNow();
    argv[1] = argv[0];
    return CaptureMain(argc - 1, argv + 1);
  }
  RunShow();
}
