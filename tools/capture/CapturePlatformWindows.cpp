/*
 * Does the capture's file and program lookups through the C runtime and the Win32 API, and
 * prepares text for starting a program. Failures of the file functions are put into errno, so that
 * callers can report them as on other systems. A command line is built by widening each argument
 * and then appending it in order, since the started program gets one string and splits it itself.
 */
#include "CapturePlatform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

bool ErrorsToTerminal() { return ::_isatty(2) != 0; }

// Windows files have no permission bits for the capture to keep: `mode` is not used.
int OpenTempFile(std::string& name, unsigned) {
  // The array's size counts the terminating zero, hence the minus one where a letter is picked.
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (name.size() < 6) {
    errno = EINVAL;
    return -1;
  }
  std::random_device device;
  std::mt19937 random(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = Letters[random() % (sizeof Letters - 1)];
    // _O_EXCL makes an existing name fail with EEXIST, the one error worth another random name;
    // after 100 such tries errno is still EEXIST.
    const int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A plain rename refuses an existing target on Windows.
bool MoveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

const char* const ProgramSearchPlaces = "which is neither beside obuk-capture.exe nor on the PATH";

std::string FindProgram(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file = fs::path(name + ".exe");
  std::vector<wchar_t> self(32768);
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // A length equal to the buffer's size means the path was cut short, so the folder beside the
  // program is then skipped.
  if (length > 0 && length < self.size()) {
    const fs::path beside = fs::path(std::wstring(self.data(), length)).parent_path() / file;
    if (fs::is_regular_file(beside, error)) return beside.string();
  }
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path) return {};
  const std::wstring dirs = path;
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t stop = dirs.find(L';', at);
    if (stop == std::wstring::npos) stop = dirs.size();
    std::wstring dir = dirs.substr(at, stop - at);
    // PATH entries may stand in quotes, which are not part of the folder's name.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      const fs::path candidate = fs::path(dir) / file;
      if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    at = stop + 1;
  }
  return {};
}

std::wstring WideFromAnsi(const std::string& text) {
  // The first call only measures; with an explicit length no terminating zero is counted or
  // written.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument as the C runtime's parser reads it back: quoted when it has a space, a
// tab or a quote, its quotes escaped, and the backslashes before a quote doubled.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An empty argument must be quoted too, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote, while C:\a b keeps its single one.
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows here, so trailing backslashes are doubled, or the last would escape
  // it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}
