// RunProgram and OnPath on Windows: CreateProcess with pipes for both outputs.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CapturePlatform.h"
#include "support/TestSupport.h"

namespace {

// The inherited environment with each NAME=value of `settings` in place of its name,
// as the block CreateProcessW takes (names compared without case, as Windows does).
std::wstring EnvironmentBlock(const std::vector<std::string>& settings) {
  std::vector<std::wstring> entries;
  for (const std::string& s : settings) entries.push_back(WideFromAnsi(s));
  const auto nameOf = [](const std::wstring& entry) {
    const size_t equals = entry.find(L'=', 1);
    return equals == std::wstring::npos ? entry : entry.substr(0, equals + 1);
  };
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; e && *e; e += wcslen(e) + 1) {
    const std::wstring entry(e);
    bool replaced = false;
    for (size_t i = 0; i < settings.size() && !replaced; ++i)
      replaced = _wcsicmp(nameOf(entries[i]).c_str(), nameOf(entry).c_str()) == 0;
    if (!replaced) entries.push_back(entry);
  }
  if (inherited) FreeEnvironmentStringsW(inherited);
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// Windows programs end their text lines with CR LF; the tests read text.
std::string AsText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  return text;
}

void Drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& environment) {
  CommandResult result;
  if (argv.empty()) return result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return result;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring line;
  for (const std::string& a : argv) AppendArgument(line, WideFromAnsi(a));
  std::wstring block = EnvironmentBlock(environment);
  const std::wstring folder = WideFromAnsi(dir);
  PROCESS_INFORMATION process{};
  bool started = false;
  DWORD why = 0;
  // Wine, busy with many tests at once, now and then refuses a start with an internal
  // error that a second try does not meet; any other refusal is the test's answer.
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                             folder.c_str(), &startup, &process) != 0;
    why = started ? 0 : GetLastError();
    if (why != ERROR_INTERNAL_ERROR) break;
    Sleep(200);
  }
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    result.status = 127;
    result.err = "cannot start " + argv[0] + " in " + dir + ": error " + std::to_string(why) + "\n";
    return result;
  }
  // Both streams at once, so that a child that fills one pipe never waits on the other.
  std::string out, err;
  std::thread errors([&] { Drain(errRead, err); });
  Drain(outRead, out);
  errors.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.status = static_cast<int>(status);
  result.out = AsText(out);
  result.err = AsText(err);
  return result;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  std::error_code error;
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t stop = dirs.find(';', at);
    if (stop == std::string::npos) stop = dirs.size();
    const std::filesystem::path dir = stop > at ? dirs.substr(at, stop - at) : ".";
    for (const char* suffix : {"", ".exe"})
      if (std::filesystem::is_regular_file(dir / (name + suffix), error)) return true;
    at = stop + 1;
  }
  return false;
}
