// The desktop window on Windows: the console of the shell that started the program, a
// message box for a user who has none, a window that goes away, and the user's Pictures
// folder.
#include <SDL.h>
#include <SDL_syswm.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/DesktopInternal.h"

namespace {

struct ConsoleState {
  bool seen = false;  // the output reaches a console, a file or a pipe
  std::string text;   // what the console got, while nobody sees it
};

ConsoleState Console;

bool Usable(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A windowed program gets no console of its own. Output that is redirected (a file, a
// pipe) stays so; otherwise the program writes to the console of the shell it was
// started from, when there is one. Its lines are UTF-8.
void AttachToConsole() {
  const bool out = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = Usable(GetStdHandle(STD_ERROR_HANDLE));
  if (out && err) {
    Console.seen = true;
  } else if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    Console.seen = true;
  } else {
    Console.seen = out || err;
  }
  SetConsoleOutputCP(CP_UTF8);
}

// Before main: --help and the option errors are console lines too.
const bool Attached = (AttachToConsole(), true);

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The console's lines without their indent and without empty ones.
std::string Lines(const std::string& text) {
  std::string lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t first = text.find_first_not_of(" \r", at);
    if (first != std::string::npos && first < end) lines += text.substr(first, end - first) + "\n";
    at = end + 1;
  }
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct WindowWatch {
  HWND window = nullptr;  // nullptr: nothing watched
};

WindowWatch Watch;

}  // namespace

void DesktopNoteConsoleText(const std::string& text) {
  if (!Console.seen && Attached) Console.text += text;
}

// Started by a double-click, nobody sees the console: a show that ends on a failure (no
// sound device, no display, a failed check of its data) says why in a message box. The
// show's own two closing lines mark an end that needs no word.
void DesktopReportEnd(int status) {
  if (Console.seen) return;
  const std::string lines = Lines(Console.text);
  if (status == 0 && (lines.empty() || EndsWith(lines, "Well that\xC2\xB4s all folks\n") ||
                      EndsWith(lines, "EJECT EJECT EJECT\n")))
    return;
  const std::string message = lines.empty() ? "The show ended with status " + std::to_string(status) + "." : lines;
  MessageBoxW(nullptr, Wide(message).c_str(), L"OBUK", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void DesktopWatchSystemWindow(SDL_Window* window, void (*)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Watch.window = nullptr;
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) Watch.window = info.info.win.window;
}

// Should the window go without the program closing it (its desktop or session ending
// under it), SDL keeps a handle that names no window: the show ends as when the X
// server goes away. A lost graphics device comes as SDL_RENDER_DEVICE_RESET, after which
// the pictures are uploaded again.
bool DesktopSystemWindowGone() { return Watch.window && !IsWindow(Watch.window); }

void DesktopForgetSystemWindow() { Watch.window = nullptr; }

// SDL's own size is the one to go by here: Windows sends the resize to the window's
// thread before anyone else can see it.
bool DesktopSystemWindowSize(int32_t&, int32_t&) { return false; }

std::filesystem::path DesktopPicturesFolder() {
  std::error_code error;
  PWSTR folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder)) && folder)
    path = std::filesystem::path(folder);
  CoTaskMemFree(folder);
  if (!path.empty() && std::filesystem::is_directory(path, error)) return path;
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile &&
      std::filesystem::is_directory(profile, error))
    return profile;
  return std::filesystem::current_path(error);
}
