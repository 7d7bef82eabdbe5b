// The show in a real window: obuk under a virtual X server, keys typed with xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(Window, EnterForTheMenuF12ForAPictureThenEscapeAndYEject) {
  for (const char* tool : {"xvfb-run", "xauth", "xdotool"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup.sh test installs it)";
  const fs::path data = OBUK_DATA_DIR;
  ASSERT_TRUE(fs::exists(data / "obuk.dat")) << "no data folder at " << data;

  // The script runs inside the virtual X server: start the show, wait for its window,
  // answer the menu, then quit with Escape and y. Keys typed early wait in the
  // keyboard buffer, so only the order matters.
  const std::string dir = MakeTempDir("window");
  const std::string script = dir + "/keys.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                        << ShellQuote(OBUK_BINARY_DIR "/obuk") << " &\n"
                           "show=$!\n"
                           "wid=''\n"
                           "for i in $(seq 60); do\n"
                           "  kill -0 $show 2>/dev/null || break\n"
                           "  wid=$(xdotool search --onlyvisible --name '^OBUK$' 2>/dev/null | head -n 1)\n"
                           "  [ -n \"$wid\" ] && break\n"
                           "  sleep 1\n"
                           "done\n"
                           "if [ -z \"$wid\" ]; then echo 'no window' >&2; kill $show 2>/dev/null; wait $show; exit 9; fi\n"
                           "sleep 1\n"
                           "xdotool key --window \"$wid\" Return\n"
                           "sleep 6\n"
                           "xdotool key --window \"$wid\" F12\n"
                           "sleep 1\n"
                           "xdotool key --window \"$wid\" Escape\n"
                           "sleep 1\n"
                           "xdotool key --window \"$wid\" y\n"
                           "wait $show\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(fs::path(dir) / "Pictures");  // where F12 puts its picture
  // The desktop's system libraries (D-Bus, the X and GL drivers) keep allocations to the
  // end of the process; leaks are checked on the virtual runs instead.
  const CommandResult r = RunProgram({"timeout", "180", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", script},
                                     data.string(), {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "HOME=" + dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\xE2\x96\xA0 Checking obuk.dat [X]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EJECT EJECT EJECT\n"), std::string::npos) << r.out << r.err;

  // The screenshot: its path on stderr, a 1600 x 1200 PNG (4:3) in ~/Pictures.
  const size_t said = r.err.find("Screenshot: " + dir + "/Pictures/obuk-");
  ASSERT_NE(said, std::string::npos) << r.err;
  const std::string path = r.err.substr(said + 12, r.err.find('\n', said) - said - 12);
  std::ifstream png(path, std::ios::binary);
  char header[24] = {};
  png.read(header, sizeof header);
  EXPECT_EQ(std::string(header + 1, 3), "PNG") << path;
  EXPECT_EQ(std::string(header + 16, 8), std::string("\0\0\x06\x40\0\0\x04\xB0", 8)) << path;
}

}  // namespace
