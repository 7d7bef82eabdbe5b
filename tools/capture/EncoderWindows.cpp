#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CapturePlatform.h"
#include "Encoder.h"

// ffmpeg.exe reads the pictures from its standard input and the sound from the C
// runtime's descriptor 3: the runtime hands descriptors beyond the standard three to a
// program it starts through STARTUPINFO's lpReserved2, and reads them back from there
// when the program starts. Anonymous pipes cannot be waited on, so the capture's ends of
// the two input pipes are named pipes opened for overlapped writes: a write that
// ffmpeg takes nothing of can be waited for in steps, and given up.

namespace {

constexpr DWORD PollMilliseconds = 200;
constexpr int StallPolls = 30000 / PollMilliseconds;  // 30 s without taking a byte: stuck
constexpr DWORD PipeBytes = 1 << 20;  // room for the lead one stream may take

std::atomic<HANDLE> RunningProcess{nullptr};  // for KillRunningEncoderFromSignal

void CloseHandleOf(EncoderPipe& handle) {
  if (handle) CloseHandle(handle);
  handle = NoPipe;
}

// A pipe whose write end is ours, overlapped, and whose read end the child inherits.
bool MakeInputPipe(HANDLE& ours, HANDLE& theirs) {
  static std::atomic<unsigned> serial{0};
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\obuk-capture-%lu-%u", GetCurrentProcessId(),
                serial.fetch_add(1));
  ours = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, PipeBytes, PipeBytes, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) {
    ours = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  theirs = CreateFileW(name, GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) {
    CloseHandle(ours);
    ours = theirs = nullptr;
    return false;
  }
  return true;
}

// Copies what ffmpeg has printed to our stderr (any of it is a failure); true when its
// stderr has ended.
bool RelayErrors(EncoderProcess& encoder) {
  if (!encoder.errors) return true;
  char buffer[4096];
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(encoder.errors, nullptr, 0, nullptr, &waiting, nullptr)) return true;  // ended
    if (waiting == 0) return false;
    DWORD got = 0;
    if (!ReadFile(encoder.errors, buffer, sizeof buffer, &got, nullptr) || got == 0) return true;
    std::fwrite(buffer, 1, got, stderr);
    encoder.failed = true;
  }
}

bool Ended(const EncoderProcess& encoder) {
  return !encoder.pid || WaitForSingleObject(encoder.pid, 0) == WAIT_OBJECT_0;
}

}  // namespace

bool StartEncoder(EncoderProcess& encoder, const std::vector<std::string>& args) {
  encoder = EncoderProcess{};
  HANDLE videoRead = nullptr, audioRead = nullptr, errorsWrite = nullptr, nothing = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  bool made = MakeInputPipe(encoder.video, videoRead) && MakeInputPipe(encoder.audio, audioRead) &&
              CreatePipe(&encoder.errors, &errorsWrite, &inherit, 0);
  if (made) {
    SetHandleInformation(encoder.errors, HANDLE_FLAG_INHERIT, 0);
    nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    made = nothing != INVALID_HANDLE_VALUE;
    if (!made) nothing = nullptr;
  }
  PROCESS_INFORMATION process{};
  if (made) {
    // The runtime's table of inherited descriptors: their count, a flag byte each
    // (open, and a pipe or a device), then a handle each, packed without padding.
    constexpr int Count = 4;
    constexpr unsigned char Open = 0x01, Pipe = 0x08, Device = 0x40;
    const HANDLE handles[Count] = {videoRead, nothing, errorsWrite, audioRead};
    const unsigned char flags[Count] = {Open | Pipe, Open | Device, Open | Pipe, Open | Pipe};
    std::vector<unsigned char> table(sizeof(int) + Count + Count * sizeof(HANDLE));
    const int count = Count;
    std::memcpy(table.data(), &count, sizeof count);
    std::memcpy(table.data() + sizeof count, flags, Count);
    std::memcpy(table.data() + sizeof count + Count, handles, sizeof handles);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = videoRead;
    startup.hStdOutput = nothing;
    startup.hStdError = errorsWrite;
    startup.cbReserved2 = static_cast<WORD>(table.size());
    startup.lpReserved2 = table.data();
    std::wstring line;
    for (const std::string& arg : args) AppendArgument(line, WideFromAnsi(arg));
    const std::wstring program = WideFromAnsi(args.empty() ? std::string() : args[0]);
    made = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                          nullptr, &startup, &process) != 0;
  }
  for (HANDLE h : {videoRead, audioRead, errorsWrite, nothing})
    if (h) CloseHandle(h);
  if (!made) {
    KillEncoder(encoder);
    return false;
  }
  CloseHandle(process.hThread);
  encoder.pid = process.hProcess;
  encoder.failed = false;
  RunningProcess = process.hProcess;
  return true;
}

bool EncoderWrite(EncoderProcess& encoder, EncoderPipe pipe, const void* data, size_t size, void (*onWait)()) {
  const char* p = static_cast<const char*>(data);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) encoder.failed = true;
  while (size > 0 && !encoder.failed) {
    OVERLAPPED write{};
    write.hEvent = done;
    ResetEvent(done);
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(pipe, p, piece, nullptr, &write) && GetLastError() != ERROR_IO_PENDING) {
      RelayErrors(encoder);
      encoder.failed = true;  // the reader has gone
      break;
    }
    int stalled = 0;
    while (WaitForSingleObject(done, PollMilliseconds) == WAIT_TIMEOUT) {
      if (onWait) onWait();
      RelayErrors(encoder);
      if (Ended(encoder)) {
        encoder.failed = true;  // it has ended before its input did
      } else if (++stalled >= StallPolls) {
        std::fprintf(stderr, "obuk-capture: ffmpeg took nothing for 30 seconds\n");
        encoder.failed = true;
      }
      if (encoder.failed) {
        CancelIoEx(pipe, &write);
        break;
      }
    }
    // The write is over (done or cancelled) before its record goes out of scope.
    if (!GetOverlappedResult(pipe, &write, &wrote, TRUE) || wrote == 0) {
      RelayErrors(encoder);
      encoder.failed = true;
    }
    p += wrote;
    size -= wrote;
  }
  if (done) CloseHandle(done);
  return !encoder.failed;
}

bool FinishEncoder(EncoderProcess& encoder, void (*onWait)()) {
  CloseHandleOf(encoder.video);
  CloseHandleOf(encoder.audio);
  // Its stderr ends when it does.
  while (encoder.pid && WaitForSingleObject(encoder.pid, PollMilliseconds) == WAIT_TIMEOUT) {
    RelayErrors(encoder);
    if (onWait) onWait();
  }
  RelayErrors(encoder);
  CloseHandleOf(encoder.errors);
  DWORD status = 1;
  const bool ended = encoder.pid && GetExitCodeProcess(encoder.pid, &status);
  if (encoder.pid) {
    RunningProcess = nullptr;
    CloseHandle(encoder.pid);
    encoder.pid = NoEncoder;
  }
  return ended && status == 0 && !encoder.failed;
}

void KillEncoder(EncoderProcess& encoder) {
  if (encoder.pid) {
    TerminateProcess(encoder.pid, 1);
    WaitForSingleObject(encoder.pid, INFINITE);
    RunningProcess = nullptr;
    CloseHandle(encoder.pid);
    encoder.pid = NoEncoder;
  }
  CloseHandleOf(encoder.video);
  CloseHandleOf(encoder.audio);
  CloseHandleOf(encoder.errors);
  encoder.failed = true;
}

void KillRunningEncoderFromSignal() {
  if (const HANDLE process = RunningProcess.load()) TerminateProcess(process, 1);
}
