/*
 * Runs the encoder as a child process fed through two pipes, with a third bringing back its error
 * output. StartEncoder makes the pipes and the process, EncoderWrite is then called for each piece
 * of picture or sound, and either FinishEncoder or KillEncoder ends it. The `failed` flag is
 * shared by all of them: once set, by an error line or a broken pipe, later writes return false at
 * once and finishing reports failure. The child's id is also kept in a global, so that a signal
 * handler can kill it without the EncoderProcess.
 */
#include "Encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace {

constexpr int PollMilliseconds = 200;
// 30000 / 200 gives 150 quiet polls in a row.
constexpr int StallPolls = 30000 / PollMilliseconds;  // 30 s without taking a byte: stuck

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Copies what ffmpeg has printed to our stderr (any of it is a failure); true when its
// stderr has ended.
bool RelayErrors(EncoderProcess& encoder) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(encoder.errors, buffer, sizeof buffer);
    if (n > 0) {
      std::fwrite(buffer, 1, static_cast<size_t>(n), stderr);
      encoder.failed = true;
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // Any other read error counts as the end, so that FinishEncoder does not go on waiting for it.
    return errno != EAGAIN;  // EAGAIN: nothing more for now
  }
}

volatile pid_t RunningPid = -1;  // for KillRunningEncoderFromSignal

// True when ffmpeg has ended (it is then reaped); its status in `status`.
bool Reap(EncoderProcess& encoder, bool wait, int& status) {
  if (encoder.pid < 0) return true;
  for (;;) {
    // Wait for the end without reaping: until it is reaped, its id is no one else's.
    siginfo_t info{};
    // `info` starts zeroed, so with WNOHANG an si_pid still 0 tells that the child has not ended.
    const int r = ::waitid(P_PID, static_cast<id_t>(encoder.pid), &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && info.si_pid == 0) return false;  // still running
    // Cleared before waitpid frees the id, so a signal arriving in between cannot kill an
    // unrelated process that was given the same number.
    RunningPid = -1;
    while (::waitpid(encoder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    encoder.pid = -1;
    return true;
  }
}

}  // namespace

bool StartEncoder(EncoderProcess& encoder, const std::vector<std::string>& args) {
  int video[2], audio[2], errors[2];
  // Close-on-exec keeps our write ends out of the child; holding a copy of its own input's write
  // end, it would never see the end of the stream.
  if (::pipe2(video, O_CLOEXEC) != 0) return false;
  if (::pipe2(audio, O_CLOEXEC) != 0) {
    ::close(video[0]);
    ::close(video[1]);
    return false;
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    for (int fd : {video[0], video[1], audio[0], audio[1]}) ::close(fd);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: video[0] is often descriptor 3 itself, so it is copied to 0 before the
  // sound takes over 3. The copies made by dup2 are not close-on-exec, so they survive into the
  // program.
  posix_spawn_file_actions_adddup2(&actions, video[0], 0);
  posix_spawn_file_actions_adddup2(&actions, audio[0], EncoderAudioFd);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawn does not search the PATH, so args[0] must be a path to the program.
  const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(video[0]);
  ::close(audio[0]);
  ::close(errors[1]);
  encoder.video = video[1];
  encoder.audio = audio[1];
  encoder.errors = errors[0];
  // Fewer hand-overs of the big frames, and room for the lead one stream may take.
  ::fcntl(encoder.video, F_SETPIPE_SZ, 1 << 20);
  ::fcntl(encoder.audio, F_SETPIPE_SZ, 1 << 20);
  // Only our ends become non-blocking; the child's ends are separate open files and still block as
  // it expects.
  for (int fd : {encoder.video, encoder.audio, encoder.errors}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  if (result != 0) {
    // No process exists yet and encoder.pid is not set from this attempt; this closes the three
    // pipe ends kept above.
    KillEncoder(encoder);
    return false;
  }
  encoder.pid = pid;
  RunningPid = pid;
  return true;
}

bool EncoderWrite(EncoderProcess& encoder, EncoderPipe fd, const void* data, size_t size, void (*onWait)()) {
  const char* p = static_cast<const char*>(data);
  int stalled = 0;
  while (size > 0 && !encoder.failed) {
    const ssize_t n = ::write(fd, p, size);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      stalled = 0;
      continue;
    }
    // A full pipe (EAGAIN) or an interrupted call is no failure and goes on to the wait below.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      RelayErrors(encoder);
      encoder.failed = true;  // the reader has gone
      break;
    }
    if (onWait) onWait();
    // The error pipe is watched together with the input, so a message wakes the wait at once
    // instead of after the stall limit.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {encoder.errors, POLLIN, 0}};
    const int ready = ::poll(fds, 2, PollMilliseconds);
    if (ready < 0 && errno != EINTR) encoder.failed = true;
    if (fds[1].revents != 0) RelayErrors(encoder);
    int status = 0;
    // Only a poll that times out checks for an ended child or counts towards the stall; a write
    // that takes even one byte starts the count again.
    if (ready == 0 && Reap(encoder, false, status)) {
      encoder.failed = true;  // it has ended before its input did
    } else if (ready == 0 && ++stalled >= StallPolls) {
      std::fprintf(stderr, "obuk-capture: ffmpeg took nothing for 30 seconds\n");
      encoder.failed = true;
    }
  }
  return !encoder.failed;
}

bool FinishEncoder(EncoderProcess& encoder, void (*onWait)()) {
  // Both inputs are closed first, since ffmpeg finishes its file only after their end. Its stderr
  // is then drained before the child is reaped, so it cannot block on a full error pipe.
  CloseFd(encoder.video);
  CloseFd(encoder.audio);
  // Its stderr ends when it does.
  while (encoder.errors >= 0 && !RelayErrors(encoder)) {
    if (onWait) onWait();
    pollfd fd{encoder.errors, POLLIN, 0};
    if (::poll(&fd, 1, PollMilliseconds) < 0 && errno != EINTR) break;
  }
  CloseFd(encoder.errors);
  int status = 0;
  const bool ended = Reap(encoder, true, status);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !encoder.failed;
}

void KillEncoder(EncoderProcess& encoder) {
  if (encoder.pid > 0) {
    ::kill(encoder.pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this blocking wait is short, and it leaves no zombie.
    Reap(encoder, true, status);
  }
  CloseFd(encoder.video);
  CloseFd(encoder.audio);
  CloseFd(encoder.errors);
  encoder.failed = true;
}

void KillRunningEncoderFromSignal() {
  // One read into a local, so the id tested is the id killed even if the global changes.
  const pid_t pid = RunningPid;
  if (pid > 0) ::kill(pid, SIGKILL);
}
