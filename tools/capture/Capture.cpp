// obuk-capture: the whole show on the virtual backend, in virtual time, with scripted
// keys; writes a trace, PNG pictures of what the display shows, its sound and a video.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureMedia.h"
#include "DataFolder.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "base/StandardDescriptors.h"
#include "platform/common/PngFile.h"
#include "base/ShowEvents.h"
#include "platform/common/PixelFormats.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/OutputModeMenu.h"
#include "show/Show.h"

#ifndef OBUK_VERSION
#define OBUK_VERSION "0.0"
#endif

namespace {

struct CaptureOptions {
  std::string dataDir;  // --data, empty when not given
  std::vector<ScriptKey> keys;
  std::vector<ScriptKey> menuKeys;
  bool menuKeysGiven = false;
  std::string modeName;  // --mode: the menu entry to pick
  double maxSeconds = 0;
  bool trace = false;
  std::string pngDir;
  std::vector<int64_t> atMs;  // --at, in virtual milliseconds
  int64_t everyMs = 0;        // --every, 0 when not given
  int64_t fromMs = 0;         // --from: pictures at this time and after
  int64_t toMs = -1;          // --to: pictures up to this time; -1 when not given
  int32_t ticksPerFrame = 1;
  DisplayRefusal refusal = DisplayRefusal::None;
};

CaptureOptions Options;

// ---- option parsing -------------------------------------------------------------

// A time given to an option; the error names the option.
bool ParseSeconds(const char* option, const std::string& text, double& seconds, std::string& error) {
  if (ParseVirtualSeconds(text, seconds, error)) return true;
  error = std::string(option) + ": " + error;
  return false;
}

// Times are at most VirtualMaxSeconds, so their milliseconds fit with room to spare.
int64_t SecondsToMs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000.0)); }

bool SetData(const std::string& v, std::string&) {
  Options.dataDir = v;
  return true;
}

bool SetKeys(const std::string& v, std::string& error) {
  if (ParseKeyScript(v, Options.keys, error)) return true;
  error = "--keys: " + error;
  return false;
}

bool SetMenuKeys(const std::string& v, std::string& error) {
  Options.menuKeysGiven = true;
  if (ParseKeyScript(v, Options.menuKeys, error)) return true;
  error = "--menu-keys: " + error;
  return false;
}

bool SetMode(const std::string& v, std::string& error) {
  if (v.empty()) {
    error = "--mode needs a mode name (RGB565, GREY8, FAKEMODE2B, ...)";
    return false;
  }
  Options.modeName = v;
  return true;
}

// True when `name` is the first word of the menu label, in any case ("RGR332" for
// "RGR332    <-- slow computers").
bool IsLabelName(const std::string& name, const char* label) {
  size_t n = 0;
  while (label[n] && label[n] != ' ') ++n;
  if (n != name.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(label[i])) != std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// The keys a user presses in the menu to pick the entry of a kit format name or of the
// name its label shows: Up or Down from the first selection to the entry, then Enter.
// They wait in the keyboard buffer until the menu first waits for a key.
bool MenuKeysForMode(const std::string& name, std::vector<ScriptKey>& keys, std::string& error) {
  const PixelMode* mode = FindPixelModeByName(name.c_str());
  int32_t entry = -1;
  for (int32_t n = 0; n < MenuEntryCount; ++n)
    if ((mode && MenuEntries[n].modeId == mode->id) || IsLabelName(name, MenuEntries[n].label)) entry = n;
  if (entry < 0) {
    error = "the menu offers no mode '" + name + "'; it offers";
    for (const MenuEntry& e : MenuEntries) error += std::string(" ") + FindPixelMode(e.modeId)->name;
    return false;
  }
  keys.clear();
  const char* arrow = entry < MenuFirstSelection ? "Up" : "Down";
  for (int32_t n = 0; n < std::abs(entry - MenuFirstSelection); ++n) keys.push_back(ScriptKey{0, KeyCodes(arrow)});
  keys.push_back(ScriptKey{0, KeyCodes("Enter")});
  return true;
}

bool SetMaxSeconds(const std::string& v, std::string& error) {
  if (!ParseSeconds("--max-seconds", v, Options.maxSeconds, error)) return false;
  if (Options.maxSeconds > 0) return true;
  error = "--max-seconds needs a positive number of seconds";
  return false;
}

bool SetFrom(const std::string& v, std::string& error) {
  double seconds = 0;
  if (!ParseSeconds("--from", v, seconds, error)) return false;
  Options.fromMs = SecondsToMs(seconds);
  Media.fromTick = SecondsToTick(seconds);
  return true;
}

bool SetTo(const std::string& v, std::string& error) {
  double seconds = 0;
  if (!ParseSeconds("--to", v, seconds, error)) return false;
  if (seconds <= 0) {
    error = "--to needs a positive number of seconds";
    return false;
  }
  Options.toMs = SecondsToMs(seconds);
  Media.toTick = SecondsToTick(seconds);
  return true;
}

bool SetTrace(const std::string&, std::string&) {
  Options.trace = true;
  return true;
}

bool SetPng(const std::string& v, std::string&) {
  Options.pngDir = v;
  return true;
}

bool SetAt(const std::string& v, std::string& error) {
  size_t at = 0;
  while (at <= v.size()) {
    size_t stop = v.find(',', at);
    if (stop == std::string::npos) stop = v.size();
    if (stop == at) {
      error = "--at needs times in seconds, separated by single commas";
      return false;
    }
    double seconds = 0;
    if (!ParseSeconds("--at", v.substr(at, stop - at), seconds, error)) return false;
    Options.atMs.push_back(SecondsToMs(seconds));
    at = stop + 1;
  }
  std::sort(Options.atMs.begin(), Options.atMs.end());
  Options.atMs.erase(std::unique(Options.atMs.begin(), Options.atMs.end()), Options.atMs.end());
  return true;
}

bool SetEvery(const std::string& v, std::string& error) {
  double seconds = 0;
  if (!ParseSeconds("--every", v, seconds, error)) return false;
  // A period shorter than a millisecond would give several pictures one name.
  if (seconds >= 0.001) {
    Options.everyMs = SecondsToMs(seconds);
    return true;
  }
  error = "--every needs a period of at least 0.001 seconds";
  return false;
}

bool SetTicksPerFrame(const std::string& v, std::string& error) {
  const bool digits = !v.empty() && v.size() <= 2 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int32_t ticks = digits ? std::atoi(v.c_str()) : 0;
  if (ticks >= 1 && ticks <= 70) {
    Options.ticksPerFrame = ticks;
    return true;
  }
  error = "--ticks-per-frame needs a whole number from 1 to 70";
  return false;
}

bool SetRefuseDisplay(const std::string& v, std::string& error) {
  if (v == "all") {
    Options.refusal = DisplayRefusal::EveryOpen;
  } else if (v == "first") {
    Options.refusal = DisplayRefusal::FirstOpen;
  } else {
    error = "--refuse-display takes 'first' or 'all'";
    return false;
  }
  return true;
}

bool ShowHelp(const std::string&, std::string&);
bool ShowVersion(const std::string&, std::string&);

// True when everything printed on stdout and stderr so far has been written; a line on
// stderr says which failed, as far as stderr still takes one.
bool ConsoleWritten() {
  const bool out = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!out) std::fprintf(stderr, "obuk-capture: cannot write the standard output\n");
  return out && std::fflush(stderr) == 0 && !std::ferror(stderr);
}

struct Option {
  const char* name;
  const char* value;  // nullptr: the option takes no value
  bool (*apply)(const std::string& value, std::string& error);
  const char* help;
};

const Option OptionTable[] = {
    {"--data", "DIR", SetData, "folder with obuk.dat and the modules (default: here, else the installed data)"},
    {"--keys", "SCRIPT", SetKeys, "keys for the show, e.g. \"12.5:Escape,13:y\" (seconds:key, ...)"},
    {"--menu-keys", "SCRIPT", SetMenuKeys, "keys for the output-mode menu (default: Enter when it waits)"},
    {"--mode", "NAME", SetMode, "pick the menu entry of a format name (RGB565, GREY8, FAKEMODE2B, ...)"},
    {"--max-seconds", "S", SetMaxSeconds, "stop with status 3 past S seconds of virtual time"},
    {"--trace", nullptr, SetTrace, "print part starts and ends, music and sync values on stderr"},
    {"--png", "DIR", SetPng, "write PNG pictures of the display into DIR (with --at or --every)"},
    {"--at", "T1,T2,...", SetAt, "times in seconds for --png"},
    {"--every", "S", SetEvery, "a period in seconds for --png"},
    {"--from", "S", SetFrom, "write pictures, sound and video only from S seconds on (the show still starts at 0)"},
    {"--to", "S", SetTo, "end the capture at S seconds: pictures up to S, sound and video before it"},
    {"--ticks-per-frame", "N", SetTicksPerFrame, "70 Hz ticks each presented frame takes (default 1)"},
    {"--refuse-display", "first|all", SetRefuseDisplay, "make opening the display fail (for tests)"},
    // Sound, video and progress (CaptureMedia).
    {"--wav", "FILE", SetWav, "write the music as played: 44,100 Hz 16-bit stereo, silence before it"},
    {"--video", "FILE", SetVideo, "write an MP4 (H.264, AAC) of every frame with its sound; needs ffmpeg"},
    {"--video-size", "1440x1080|raw", SetVideoSize, "the window's sharp 4:3 look (default), or 320 x 200 at 5:6"},
    {"--fps", "35|60|70", SetFps, "frames a second: 35 takes 2 ticks a frame, 60 takes 1,1,1,1,1,2"},
    {"--progress", nullptr, SetProgress, "a progress line on stderr even when it is not a terminal"},
    {"--help", nullptr, ShowHelp, "this text"},
    {"--version", nullptr, ShowVersion, "the program's version"},
};

bool ShowHelp(const std::string&, std::string&) {
  std::printf(
      "Usage: obuk-capture [OPTION]...\n"
      "Runs the show in virtual time (70 ticks a second) on a headless display.\n"
      "Times are seconds of virtual time, as digits with an optional fraction (12.5), up to\n"
      "%.0f. Key names: Escape, Enter, Space, Tab, Backspace, Up, Down, Left, Right, F1 to\n"
      "F12, or a single character. PNG files are named by virtual milliseconds (0015000.png).\n"
      "A video holds every frame of virtual time (a picture shown for several ticks repeats).\n"
      "The WAV, the video and the PNG files are written under a temporary name beside their\n"
      "target and put in its place when complete; a target must be a regular file or a new\n"
      "name, not a symbolic link.\n"
      "Status: the show's own (0 or 1; 0 at the end of --to), 2 for a mistake in the options,\n"
      "a file not written (a picture at a time the run does not reach is one) or a console\n"
      "that cannot be written, 3 past --max-seconds, 130 when interrupted by Ctrl+C, SIGTERM,\n"
      "SIGHUP or another signal that would end it (the files are still finished). Once the\n"
      "show has started, the last line on stderr gives the status.\n\n",
      VirtualMaxSeconds);
  for (const Option& option : OptionTable) {
    std::string left = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
    std::printf("  %-28s %s\n", left.c_str(), option.help);
  }
  std::exit(ConsoleWritten() ? 0 : 2);
}

bool ShowVersion(const std::string&, std::string&) {
  std::printf("obuk-capture %s\n", OBUK_VERSION);
  std::exit(ConsoleWritten() ? 0 : 2);
}

bool ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const Option* option = nullptr;
    for (const Option& o : OptionTable)
      if (arg == o.name) option = &o;
    if (!option) {
      std::fprintf(stderr, "obuk-capture: %s '%s'; try 'obuk-capture --help'\n",
                   arg.rfind("-", 0) == 0 ? "unknown option" : "unexpected argument", argv[i]);
      return false;
    }
    if (option->value && !hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "obuk-capture: %s needs %s; try 'obuk-capture --help'\n", option->name, option->value);
        return false;
      }
      value = argv[++i];
    } else if (!option->value && hasValue) {
      std::fprintf(stderr, "obuk-capture: %s takes no value; try 'obuk-capture --help'\n", option->name);
      return false;
    }
    std::string error;
    if (!option->apply(value, error)) {
      std::fprintf(stderr, "obuk-capture: %s\n", error.c_str());
      return false;
    }
  }
  if (!Options.modeName.empty()) {
    std::string error;
    if (Options.menuKeysGiven) {
      std::fprintf(stderr, "obuk-capture: --mode and --menu-keys both answer the menu: give one of them\n");
      return false;
    }
    if (!MenuKeysForMode(Options.modeName, Options.menuKeys, error)) {
      std::fprintf(stderr, "obuk-capture: %s\n", error.c_str());
      return false;
    }
    Options.menuKeysGiven = true;
  }
  if (std::string error; !CheckMediaOptions(Options.ticksPerFrame, error)) {
    std::fprintf(stderr, "obuk-capture: %s\n", error.c_str());
    return false;
  }
  // A picture time outside the clip would never be written.
  for (const int64_t ms : Options.atMs) {
    const bool before = ms < Options.fromMs;
    if (before || (Options.toMs >= 0 && ms > Options.toMs)) {
      std::fprintf(stderr, "obuk-capture: --at %.3f lies %s the clip (%s %.3f)\n", static_cast<double>(ms) / 1000,
                   before ? "before" : "after", before ? "--from" : "--to",
                   static_cast<double>(before ? Options.fromMs : Options.toMs) / 1000);
      return false;
    }
  }
  const bool times = !Options.atMs.empty() || Options.everyMs > 0;
  if (!Options.pngDir.empty() && !times) {
    std::fprintf(stderr, "obuk-capture: --png needs --at or --every\n");
    return false;
  }
  if (Options.pngDir.empty() && times) {
    std::fprintf(stderr, "obuk-capture: --at and --every need --png DIR\n");
    return false;
  }
  return true;
}

// ---- pictures -------------------------------------------------------------------

struct PictureState {
  std::vector<uint32_t> last;  // the picture on the screen since lastTick
  int32_t width = 0;
  int32_t height = 0;
  size_t nextAt = 0;     // next index into Options.atMs
  int64_t nextEvery = 0; // next --every time
  int64_t firstEvery = 0;
  uint64_t frames = 0;
  int32_t written = 0;
};

PictureState Pictures;

// The next capture time in milliseconds, or -1 when there is none.
int64_t NextCaptureMs() {
  int64_t next = -1;
  if (Pictures.nextAt < Options.atMs.size()) next = Options.atMs[Pictures.nextAt];
  if (Options.everyMs > 0 && (next < 0 || Pictures.nextEvery < next)) next = Pictures.nextEvery;
  return next;
}

void ConsumeCapture(int64_t ms) {
  if (Pictures.nextAt < Options.atMs.size() && Options.atMs[Pictures.nextAt] == ms) ++Pictures.nextAt;
  if (Options.everyMs > 0 && Pictures.nextEvery == ms) Pictures.nextEvery += Options.everyMs;
}

void WriteCapture(int64_t ms) {
  if (Pictures.last.empty() || (Options.toMs >= 0 && ms > Options.toMs) || OutputsFailed()) return;
  char name[32];
  std::snprintf(name, sizeof name, "%07lld.png", static_cast<long long>(ms));
  const std::string path = (std::filesystem::path(Options.pngDir) / name).string();
  // Under a temporary name first: a picture of an earlier run stays whole until the new
  // one is, whatever stops the writing (a full disk, a size limit, an interrupt).
  OutputFile file;
  bool written = CreateNamedOutputTemp(path, file);
  RememberTempFile(TempFile::Picture, file.temp);
  written = written && WritePng(file.temp, Pictures.last.data(), Pictures.width, Pictures.height) && CommitOutput(file);
  DiscardOutput(file);
  RememberTempFile(TempFile::Picture, {});
  if (written) {
    ++Pictures.written;
  } else {
    OutputFailed("cannot write " + path);
  }
}

// The first capture times at or after the clip's start.
void StartCaptures() {
  while (Pictures.nextAt < Options.atMs.size() && Options.atMs[Pictures.nextAt] < Options.fromMs) ++Pictures.nextAt;
  if (Options.everyMs > 0) Pictures.nextEvery = (Options.fromMs + Options.everyMs - 1) / Options.everyMs * Options.everyMs;
  Pictures.firstEvery = Pictures.nextEvery;
}

// Pictures asked for at times the run did not reach are files not written: the first
// one is named.
void CheckPicturesAfterTheEnd() {
  int64_t missing = -1;
  if (Pictures.nextAt < Options.atMs.size()) missing = Options.atMs[Pictures.nextAt];
  if (Options.everyMs > 0 && Pictures.nextEvery == Pictures.firstEvery && (missing < 0 || Pictures.firstEvery < missing))
    missing = Pictures.firstEvery;
  if (missing < 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "the run ended at %.3f virtual seconds, before the picture at %.3f: no %07lld.png",
                VirtualSeconds(), static_cast<double>(missing) / 1000, static_cast<long long>(missing));
  OutputFailed(text);
}

// Writes every capture whose time lies before `tick` (or at it, when `inclusive`):
// the screen showed the last picture then.
void FlushCaptures(uint64_t tick, bool inclusive) {
  for (int64_t ms = NextCaptureMs(); ms >= 0; ms = NextCaptureMs()) {
    const uint64_t msTicks = static_cast<uint64_t>(ms) * VirtualTickRate;  // ms * 70 against tick * 1000
    const uint64_t now = tick * 1000;
    if (inclusive ? msTicks > now : msTicks >= now) break;
    WriteCapture(ms);
    ConsumeCapture(ms);
  }
}

void OnFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height) {
  ++Pictures.frames;
  MediaFrame(tick, pixels, width, height);
  if (Options.pngDir.empty()) return;
  FlushCaptures(tick, false);
  Pictures.last.assign(pixels, pixels + static_cast<size_t>(width) * height);
  Pictures.width = width;
  Pictures.height = height;
}

// ---- trace and end --------------------------------------------------------------

void OnShowEvent(ShowEvent event, const char* name, int32_t value) {
  if (!Options.trace) return;
  ClearProgress();
  const double t = VirtualSeconds();
  switch (event) {
    case ShowEvent::PartStart:
      std::fprintf(stderr, "%.3f start %s\n", t, name);
      break;
    case ShowEvent::PartEnd:
      std::fprintf(stderr, "%.3f end %s\n", t, name);
      break;
    case ShowEvent::MusicStart:
      std::fprintf(stderr, "%.3f music %s\n", t, name);
      break;
    case ShowEvent::SyncChange:
      std::fprintf(stderr, "%.3f sync %d\n", t, static_cast<int>(value));
      break;
  }
}

void OnExit(int status) {
  BeginFinishing();
  if (!Options.pngDir.empty()) {
    FlushCaptures(VirtualTicks(), true);
    CheckPicturesAfterTheEnd();
  }
  EndProgress();
  if (status == VirtualTimeLimitStatus)
    std::fprintf(stderr, "obuk-capture: stopped past the bound of %.3f virtual seconds\n", Options.maxSeconds);
  if (status == 0 && Media.toTick > 0 && VirtualTicks() == Media.toTick + 1)
    std::fprintf(stderr, "obuk-capture: the clip ends at %.3f virtual seconds\n",
                 static_cast<double>(Media.toTick) / VirtualTickRate);
  // A file asked for but not written fails the capture, whatever the show's status; an
  // interrupt is answered with its own status, whatever came of the files.
  const bool filesWritten = FinishMedia(!OutputsFailed()) && !OutputsFailed();
  // The console and the trace are outputs too, though not worth a run's files: a write
  // that failed (a full device, a terminal gone with its SIGHUP) fails the run at its end.
  const bool consoleWritten = ConsoleWritten();
  IgnoreLaterInterrupts();
  int result = filesWritten && consoleWritten ? status : 2;
  if (InterruptCame()) {
    // One that came where the capture does not look for it (while the start waits, or as
    // the show ended) is answered here.
    if (status != InterruptStatus) std::fprintf(stderr, "obuk-capture: interrupted\n");
    result = InterruptStatus;
  }
  std::fprintf(stderr, "obuk-capture: status %d after %.3f virtual seconds, display %d, %llu pictures shown", result,
               VirtualSeconds(), static_cast<int>(VirtualOpenedMode()), static_cast<unsigned long long>(Pictures.frames));
  if (!Options.pngDir.empty()) std::fprintf(stderr, ", %d PNG files written", Pictures.written);
  std::fprintf(stderr, "\n");
  if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && result != InterruptStatus) result = 2;
  std::exit(result);
}

}  // namespace

int main(int argc, char** argv) {
  if (!KeepStandardDescriptorsOpen()) return 2;
  CatchInterrupts();
  if (!ParseOptions(argc, argv)) return 2;
  if (!Options.pngDir.empty()) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(Options.pngDir, error);
    if (!error) std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error)) error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
      std::fprintf(stderr, "obuk-capture: cannot make the folder %s: %s\n", Options.pngDir.c_str(), error.message().c_str());
      return 2;
    }
    Options.pngDir = folder.string();
  }
  const DataFolderChoice data = ChooseDataFolder(Options.dataDir, ".", InstalledDataFolders());
  if (!data.note.empty()) std::fprintf(stderr, "%s\n", data.note.c_str());
  if (::chdir(data.folder.c_str()) != 0) {
    std::fprintf(stderr, "obuk-capture: cannot enter %s: %s\n", data.folder.c_str(), std::strerror(errno));
    return 2;
  }
  if (!StartMedia()) return 2;
  VirtualSetKeyScript(Options.keys);
  if (Options.menuKeysGiven) VirtualSetMenuKeyScript(Options.menuKeys);
  VirtualSetTicksPerFrame(Options.ticksPerFrame);
  VirtualSetDisplayRefusal(Options.refusal);
  VirtualSetTimeLimit(Options.maxSeconds);
  VirtualSetEndTick(Media.toTick);
  StartCaptures();
  VirtualSetFrameListener(OnFrame);
  VirtualSetExitHook(OnExit);
  SetShowEventListener(OnShowEvent);
  RunShow();
}
