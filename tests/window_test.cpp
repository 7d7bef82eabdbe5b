// The show in a real window: obuk on a virtual X server of its own, keys typed with xdotool.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The test set-up installs the X tools, so a missing one is a failure, not a skip.
#define REQUIRE_X()                      \
  for (const char* tool : {"Xvfb", "xdotool"}) \
  ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (scripts/setup.sh test installs it)"

// The sanitizer build's leak check, with the system libraries' own leftovers (D-Bus, X)
// set aside; a leak in the show's code still fails. Mesa's software GL driver leaves a few
// allocations too, but it unloads itself when the display closes, before the check, so its
// frames have no library name to set them aside by: there the window draws through SDL's
// own software renderer, straight into the X window, instead.
std::vector<std::string> SanitizerEnvironment() {
  std::vector<std::string> environment = {
      "LSAN_OPTIONS=suppressions=\"" OBUK_SOURCE_DIR "/tests/lsan-system-libraries.supp\":print_suppressions=0"};
#ifdef OBUK_SANITIZE
  environment.push_back("SDL_RENDER_DRIVER=software");
  environment.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
#endif
  return environment;
}

// Runs obuk with `arguments` from the data folder on an X server of its own, waits for its
// window ($wid in `keys`), runs the shell lines `keys`, then waits up to 20 s for the show
// to end (it is killed after that). The status is the show's; $xvfb is the server's pid.
CommandResult RunShowInWindow(const std::string& name, const std::string& environment,
                              const std::string& arguments, const std::string& keys) {
  const std::string dir = MakeTempDir(name);
  const std::string script = dir + "/run.sh";
  const std::string display = ShellQuote(dir + "/display");
  std::ofstream(script) << "#!/bin/sh\n"
                           "Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>" + display + " 2>/dev/null &\n"
                           "xvfb=$!\n"
                           "for i in $(seq 100); do [ -s " + display + " ] && break; sleep 0.1; done\n"
                           "export DISPLAY=\":$(cat " + display + ")\"\n"
                           "" + environment + " " + ShellQuote(OBUK_BINARY_DIR "/obuk") + " " + arguments + " &\n"
                           "show=$!\n"
                           "wid=''\n"
                           "for i in $(seq 60); do\n"
                           "  kill -0 $show 2>/dev/null || break\n"
                           "  wid=$(xdotool search --onlyvisible --name '^OBUK$' 2>/dev/null | head -n 1)\n"
                           "  [ -n \"$wid\" ] && break\n"
                           "  sleep 1\n"
                           "done\n"
                           "if [ -z \"$wid\" ]; then echo 'no window' >&2; kill $show $xvfb 2>/dev/null; wait; exit 9; fi\n"
                           "sleep 1\n" +
                               keys +
                               "\nfor i in $(seq 200); do kill -0 $show 2>/dev/null || break; sleep 0.1; done\n"
                               "kill $show 2>/dev/null\n"
                               "wait $show\n"
                               "status=$?\n"
                               "kill $xvfb 2>/dev/null\n"
                               "wait\n"
                               "exit $status\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(fs::path(dir) / "Pictures");  // where F12 puts its pictures
  std::vector<std::string> settings = SanitizerEnvironment();
  settings.push_back("HOME=" + dir);
  return RunProgram({"timeout", "180", script}, OBUK_DATA_DIR, settings);
}

// The path of the n-th screenshot (0 first) that obuk reported on stderr.
std::string ScreenshotPath(const std::string& err, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = err.find("Screenshot: ", at);
    if (at == std::string::npos) return "";
    at += 12;
  }
  return err.substr(at, err.find('\n', at) - at);
}

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
  picture.width = static_cast<int32_t>(image.width);
  picture.height = static_cast<int32_t>(image.height);
  return picture;
}

// The menu entry the arrows point at in a 1600 x 1200 screenshot of the menu: the row
// of the list (16 to 36) whose columns 22 and 23 hold cyan "->" (a text cell is 8 x 8
// pixels of 640 x 400, 20 x 24 of the picture); -1 when none or several do.
int32_t MenuSelection(const Picture& p) {
  int32_t found = -1;
  for (int32_t row = 16; row <= 36; ++row) {
    int32_t cyan = 0;
    for (int32_t y = row * 24; y < row * 24 + 24; ++y)
      for (int32_t x = 22 * 20; x < 24 * 20; ++x) {
        const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
        if (px[1] > 0x40 && px[2] > 0x40) ++cyan;
      }
    if (cyan > 0) found = found < 0 ? row - 16 : -2;
  }
  return found < 0 ? -1 : found;
}

const char CheckLine[] = "\xE2\x96\xA0 Checking obuk.dat [X]\n";
const char QuitLine[] = "EJECT EJECT EJECT\n";

TEST(Window, EnterForTheMenuF12ForAPictureThenEscapeAndYEject) {
  REQUIRE_X();
  // Keys typed early wait in the keyboard buffer, so only their order matters.
  const CommandResult r = RunShowInWindow("window-quit", "SDL_AUDIODRIVER=dummy", "",
                                          "xdotool key --window \"$wid\" Return\n"
                                          "sleep 6\n"
                                          "xdotool key --window \"$wid\" F12\n"
                                          "sleep 1\n"
                                          "xdotool key --window \"$wid\" Escape\n"
                                          "sleep 1\n"
                                          "xdotool key --window \"$wid\" y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(CheckLine), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(QuitLine), std::string::npos) << r.out << r.err;

  // The screenshot: its path on stderr, a 1600 x 1200 PNG (4:3) in ~/Pictures.
  const std::string path = ScreenshotPath(r.err, 0);
  ASSERT_NE(path.find("/Pictures/obuk-"), std::string::npos) << r.err;
  const Picture shot = ReadPng(path);
  EXPECT_EQ(shot.width, 1600) << path;
  EXPECT_EQ(shot.height, 1200) << path;
}

// With NumLock off (as the X server starts) the keypad's arrows move the menu's selection
// one entry a key, and its Enter starts the show and leaves the quit prompt open.
TEST(Window, KeypadArrowsAndEnterActLikeTheMainKeys) {
  REQUIRE_X();
  const CommandResult r = RunShowInWindow("window-keypad", "SDL_AUDIODRIVER=dummy", "",
                                          "sleep 5\n"  // the opening animation, 4.2 s
                                          "xdotool key --window \"$wid\" KP_Down KP_Down KP_Down KP_Up\n"
                                          "sleep 1\n"
                                          "xdotool key --window \"$wid\" F12\n"
                                          "sleep 1\n"
                                          "xdotool key --window \"$wid\" KP_Enter\n"
                                          "sleep 4\n"
                                          "xdotool key --window \"$wid\" Escape\n"
                                          "sleep 0.5\n"
                                          "xdotool key --window \"$wid\" KP_Enter KP_Up\n"
                                          "sleep 0.5\n"
                                          "xdotool key --window \"$wid\" y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(QuitLine), std::string::npos) << "the keypad's Enter did not start the show\n"
                                                     << r.out << r.err;
  const Picture menu = ReadPng(ScreenshotPath(r.err, 0));
  ASSERT_EQ(menu.width, 1600) << r.err;
  EXPECT_EQ(MenuSelection(menu), 8) << "three down and one up from RGB565 (6) is ARGB1555 (8)";
}

TEST(Window, NoSoundPlaysWithoutADeviceWhichOtherwiseEndsWithTheMusicError) {
  REQUIRE_X();
  const std::string keys =
      "xdotool key --window \"$wid\" Return\n"
      "sleep 6\n"
      "xdotool key --window \"$wid\" Escape\n"
      "sleep 1\n"
      "xdotool key --window \"$wid\" y\n";
  const CommandResult silent = RunShowInWindow("window-silent", "SDL_AUDIODRIVER=none", "--no-sound", keys);
  EXPECT_EQ(silent.status, 0) << silent.err;
  EXPECT_NE(silent.out.find(QuitLine), std::string::npos) << silent.out << silent.err;
  EXPECT_EQ(silent.out.find("MIDAS"), std::string::npos) << silent.out;

  // Without a terminal (the test's pipes, as from a desktop menu) a dialog says what
  // happened; the show waits for it to be closed, then prints its line and ends as always.
  const std::string dialog =
      "xdotool key --window \"$wid\" Return\n"
      // The dialog's title is a UTF-8 property that `xdotool search` does not read: it is
      // found as the window under the pointer in the middle of the show's window, over which it opens.
      "box=''\n"
      "for i in $(seq 60); do\n"
      "  xdotool mousemove 640 512\n"
      "  WINDOW=''; eval \"$(xdotool getmouselocation --shell)\"\n"
      "  if [ -n \"$WINDOW\" ] && [ \"$WINDOW\" != \"$wid\" ] &&\n"
      "     [ \"$(xdotool getwindowname \"$WINDOW\" 2>/dev/null)\" = 'OBUK: no sound device' ]; then\n"
      "    box=$WINDOW; break\n"
      "  fi\n"
      "  sleep 0.5\n"
      "done\n"
      "if [ -n \"$box\" ]; then\n"
      "  sleep 1\n"
      "  kill -0 $show 2>/dev/null && echo 'dialog open, show running' >&2\n"
      "  xdotool key --window \"$box\" Return\n"
      "fi\n";
  const CommandResult missing = RunShowInWindow("window-nodevice", "SDL_AUDIODRIVER=none", "", dialog);
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_NE(missing.err.find("dialog open, show running\n"), std::string::npos) << missing.err;
  EXPECT_NE(missing.out.find("\n          MIDAS error: no audio device: "), std::string::npos) << missing.out;
  EXPECT_EQ(missing.out.find(QuitLine), std::string::npos) << missing.out;
}

// The X server ending, or another program destroying the window, ends the show as a quit
// does, with a line that says why: no crash, no sanitizer report, a status of 1.
TEST(Window, LosingTheDisplayEndsTheShowAsAQuit) {
  REQUIRE_X();
  struct Case {
    const char* name;
    const char* fault;
    const char* line;
  };
  const Case cases[] = {
      {"window-server-gone", "kill $xvfb", "obuk: the connection to the display was lost\n"},
      {"window-destroyed", "xdotool windowclose \"$wid\"", "obuk: the window was destroyed by another program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // During the show, and during the menu.
    for (const char* before : {"xdotool key --window \"$wid\" Return\nsleep 5\n", "sleep 1\n"}) {
      const CommandResult r =
          RunShowInWindow(c.name, "SDL_AUDIODRIVER=dummy", "", std::string(before) + c.fault + "\n");
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.out.find(CheckLine), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(QuitLine), std::string::npos) << r.out << r.err;
      EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
  }
}

// Another program can make the window as large as X allows, whatever the window manager
// is asked; without one (as here) nothing stops it. The window is made no larger than
// 8,192 x 8,192, of the same shape, and the show goes on.
TEST(Window, AWindowMadeHugeIsMadeSmallerAndTheShowGoesOn) {
  REQUIRE_X();
  const CommandResult r = RunShowInWindow("window-huge", "SDL_AUDIODRIVER=dummy", "",
                                          "xdotool windowsize \"$wid\" 32767 32767\n"
                                          "sleep 2\n"
                                          "xdotool getwindowgeometry \"$wid\" >&2\n"
                                          "xdotool key --window \"$wid\" Return\n"
                                          "sleep 3\n"
                                          // Frames of 64 megapixels are slow to draw in software.
                                          "xdotool windowsize \"$wid\" 640 480\n"
                                          "sleep 2\n"
                                          "xdotool key --window \"$wid\" Escape\n"
                                          "sleep 1\n"
                                          "xdotool key --window \"$wid\" y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(QuitLine), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("Geometry: 8192x8192\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

// Without any display the menu runs unseen and takes its default; the window's reason is
// printed once, with the display error, and no line comes before the fallback is tried.
// (Standard error goes into the same stream as the console, to keep the order.)
TEST(Window, NoDisplayGivesOneReasonLineWithThePtcError) {
  // A runtime folder of a short path: a Wayland socket path in it must fit 108 bytes,
  // or SDL's Wayland probe prints a line of its own, wherever the checkout lies.
  char runtime[] = "/tmp/obuk-run-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  std::vector<std::string> environment = SanitizerEnvironment();
  environment.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
  environment.push_back("SDL_AUDIODRIVER=dummy");
  const CommandResult r = RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "timeout", "60", "sh", "-c",
                                      "exec \"$0\" 2>&1", OBUK_BINARY_DIR "/obuk"},
                                     OBUK_DATA_DIR, environment);
  EXPECT_EQ(r.status, 1);
  const std::string expected = std::string(CheckLine) + "obuk: no window: ";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  const size_t reason = r.out.find('\n', expected.size());
  ASSERT_NE(reason, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(reason + 1), "ptc error: N\xC3\xA4hopps... skit i det d\xC3\xA5!!(PTC error!!!\n)\n") << r.out;
  std::error_code error;
  fs::remove_all(runtime, error);
}

}  // namespace
