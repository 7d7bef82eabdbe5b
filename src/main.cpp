// The show in a window, from the data in the current folder.
#include <cstdio>
#include <cstring>

#include "base/StandardDescriptors.h"
#include "platform/desktop/Desktop.h"
#include "show/Show.h"

#ifndef OBUK_VERSION
// Handles the command line, then hands over to the show. This fallback applies when the build
// defines no version; it must be a string literal, because it is joined to its neighbours at
// compile time.
#define OBUK_VERSION "0.0"
#endif

namespace {

constexpr char Usage[] =
    "Usage: obuk [OPTION]...\n"
    "Plays the OBUK demo show in a window, with the data in the current folder\n"
    "(obuk.dat, tsss.xm, gosub2.xm and greet.xm).\n"
    "\n"
    "      --no-sound  play without a sound device: the music runs at its real pace,\n"
    "                  unheard, so the pictures keep their timing\n"
    "      --help      show this help and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Keys: Up and Down choose an output mode, Enter or Space start, Escape or Q start\n"
    "in RGB565. During the show Escape opens the quit prompt: Y quits, N or Escape\n"
    "closes it. Alt+Enter or F11 toggles fullscreen; F12 saves a screenshot.\n"
    "\n"
    "Exit status: 0 after the show, a quit, or a failed check of obuk.dat or of the\n"
    "music; 1 when no window can be opened or the display goes away; 2 for a wrong option.\n";

}  // namespace

int main(int argc, char** argv) {
  // Checked before the options, so a failure here returns 1 even for --help.
  if (!KeepStandardDescriptorsOpen()) return 1;
  // Options act from left to right and the first one that exits wins: --help before an unknown
  // option returns 0, after it 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-sound") == 0) {
      DesktopSetSilent(true);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("obuk " OBUK_VERSION "\n", stdout);
      return 0;
    } else {
      std::fprintf(stderr, "obuk: unknown option '%s'; 'obuk --help' lists the options\n", argv[i]);
      return 2;
    }
  }
  // When RunShow returns, main ends without a return statement, which gives exit status 0.
  RunShow();
}
