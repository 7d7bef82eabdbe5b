#pragma once
// Helpers of the installation and package tests: what an installed tree holds under
// share/ in both layouts, and a start of the launcher that shows where it found the
// data.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// Files under the prefix's share/ that every installation has besides the data.
inline std::vector<std::string> SharedInstallFiles() {
  std::vector<std::string> files = {"applications/org.obuk.obuk.desktop", "metainfo/org.obuk.obuk.metainfo.xml",
                                    "man/man6/obuk.6.gz",                 "man/man6/obuk-capture.6.gz",
                                    "man/man6/obuk-makedata.6.gz",        "doc/obuk/copyright",
                                    "doc/obuk/changelog.gz"};
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    files.push_back("icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/obuk.png");
  return files;
}

// Starts the desktop show through `launcher` from the folder `dir`, on SDL's dummy
// video and sound drivers, and returns its first line on stdout: the archive check,
// which tells whether it found its data. The show then waits in its menu, so it is
// ended once the line is complete (or after a minute without one).
inline std::string LauncherFirstLine(const std::string& launcher, const std::string& dir) {
  int out[2];
  if (::pipe(out) != 0) return "(no pipe)";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("SDL_", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = launcher;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pollfd readable{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&readable, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  } else {
    text = "(cannot start " + launcher + ")";
  }
  ::close(out[0]);
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end + 1);
}
