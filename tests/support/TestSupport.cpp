/*
 * Gives the tests their folders, archives, modules and child processes. MakeTempDir notes each
 * folder in one shared list together with the scope that was running, and a GoogleTest listener
 * empties that list scope by scope as tests, suites and the program end. The listener has to be
 * installed before the tests run, or the folders stay. RunProgram starts a child, reads both its
 * outputs to their end and only then collects its status. The module builders put sync effects
 * into otherwise plain patterns.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "assets/Archive.h"
#include "support/XmFixtures.h"
#include "writers/ArchiveWriter.h"

namespace {

// When a folder was made: inside a test, in a suite's set-up, or outside both. A folder
// goes when what made it has passed, and stays after a failure for the post-mortem.
enum class TempScope { Test, Suite, Program };

struct TempFolder {
  std::filesystem::path path;
  TempScope scope;
};

struct TempFolderList {
  std::vector<TempFolder> folders;
  // Read when the static list is constructed, before main, so no test has changed the folder yet.
  std::filesystem::path startDir = std::filesystem::current_path();
};

TempFolderList TempFolders;

// Settles the folders of one scope and leaves the others listed for their own event. An entry
// leaves the list whether its folder is removed or kept, so a later event doesn't touch a kept
// folder.
void RemoveTempFolders(TempScope scope, bool passed) {
  CloseArchive();  // an archive in a folder would keep it from going on Windows
  auto& folders = TempFolders.folders;
  for (auto it = folders.begin(); it != folders.end();) {
    if (it->scope != scope) {
      ++it;
      continue;
    }
    if (passed) {
      std::error_code error;
      // A test that moved into its folder would otherwise sit in a removed directory.
      const auto cwd = std::filesystem::current_path(error);
      // Matches the folder itself and whatever lies beneath it, since the test may have gone
      // deeper.
      if (!error && cwd.string().rfind(it->path.string(), 0) == 0)
        std::filesystem::current_path(TempFolders.startDir, error);
      std::filesystem::remove_all(it->path, error);
    } else {
      std::printf("test files kept in %s\n", it->path.string().c_str());
    }
    it = folders.erase(it);
  }
}

// GoogleTest reports the end of a test before that of its suite, and the program's end last, so a
// folder made in a suite's set-up outlives the single tests that share it.
class TempFolderCleanup : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    RemoveTempFolders(TempScope::Test, !test.result()->Failed());
  }
  void OnTestSuiteEnd(const testing::TestSuite& suite) override {
    // Failures in a suite's set-up or tear-down belong to no test and show up only in the ad hoc
    // result, so both are asked.
    RemoveTempFolders(TempScope::Suite, !suite.ad_hoc_test_result().Failed() && suite.failed_test_count() == 0);
  }
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    RemoveTempFolders(TempScope::Program, !unit.ad_hoc_test_result().Failed() && unit.failed_test_count() == 0);
  }
};

}  // namespace

void InstallTempFolderCleanup() {
  testing::UnitTest::GetInstance()->listeners().Append(
      std::make_unique<TempFolderCleanup>().release());  // GoogleTest owns it
}

std::string MakeTempDir(const std::string& name) {
  // CTest runs the cases of one program as separate processes, side by side: the
  // process id keeps their folders apart.
  const auto dir = std::filesystem::path(OBUK_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(::getpid()));
  CloseArchive();  // the folder's last archive may be the one the loaders keep open
  // A second call with the same name in one process empties the folder again, files of the first
  // call included.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  // The test is asked first because a suite is current during its tests too.
  const TempScope scope = unit.current_test_info()    ? TempScope::Test
                          : unit.current_test_suite() ? TempScope::Suite
                                                      : TempScope::Program;
  // A folder made again keeps its one entry and the scope it was first made in.
  bool known = false;
  for (const TempFolder& f : TempFolders.folders) known = known || f.path == dir;
  if (!known) TempFolders.folders.push_back({dir, scope});
  return dir.string();
}

std::string MakeTestDir() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have slashes in their names, which would make nested folders: "Sizes/Pack"
  // and "Fits/0" become "Sizes_Pack-Fits_0".
  std::string name = test ? std::string(test->test_suite_name()) + "-" + test->name() : "no-test";
  for (char& c : name)
    if (c == '/') c = '_';
  return MakeTempDir(name);
}

void UseArchive(const std::string& path, const std::vector<ArchiveFile>& files) {
  ASSERT_TRUE(WriteFileBytes(path, GzipBytes(BuildArchiveContent(files)))) << path;
  // Named from the working folder, so that the name fits ArchivePath wherever the checkout lies.
  const std::string name = std::filesystem::relative(path).string();
  ASSERT_TRUE(CheckArchive(name.c_str())) << name;
}

void UseArchive(const std::vector<ArchiveFile>& files) { UseArchive(MakeTestDir() + "/obuk.dat", files); }

// On Windows RunProgram and OnPath are in RunProgramWindows.cpp.
#ifndef _WIN32
CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& environment) {
  CommandResult result;
  if (argv.empty()) return result;
  std::vector<char*> args;
  // The spawn call wants char* but doesn't write through it; the pointers stay valid because argv
  // outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The inherited environment, with each NAME=value of `environment` in place of its name.
  std::vector<std::string> settings = environment;
  for (char** e = environ; *e; ++e) {
    const std::string_view inherited(*e);
    bool replaced = false;
    // The comparison includes the equals sign, so "PATH=/x" replaces "PATH=/bin" but leaves
    // "PATHS=1" alone. A setting without an equals sign replaces nothing.
    for (const std::string& s : environment) {
      const size_t equals = s.find('=');
      replaced =
          replaced || (equals != std::string::npos && inherited.substr(0, equals + 1) == s.substr(0, equals + 1));
    }
    if (!replaced) settings.emplace_back(inherited);
  }
  std::vector<char*> env;
  for (const std::string& s : settings) env.push_back(const_cast<char*>(s.c_str()));
  env.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the started program; the copies made by dup2
  // as 1 and 2 lack the flag and remain.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Takes effect in the child alone, so the test's own working folder doesn't move.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  // The parent's write ends have to close next: while one stays open, the reads below never meet
  // the end of the stream.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]), ::close(err[0]);
    result.status = 127;
    result.err = "cannot start " + argv[0] + " in " + dir + ": " + std::strerror(spawned) + "\n";
    return result;
  }
  // Both streams at once, so that a child that fills one pipe never waits on the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // Counts the pipes that haven't ended; the loop runs until both have.
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included, because data may still wait in the pipe and
      // only a read of 0 marks its end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int raw = 0;
  // Waiting comes after the reading, since a child blocked on a full pipe would never exit. An
  // interrupted wait is tried again.
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}
#endif

std::vector<std::string> Argv(const std::string& program, const std::string& options) {
  std::vector<std::string> argv = {program};
  std::istringstream words(options);
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

#ifndef _WIN32
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  // An empty entry, as in "/bin::/usr/bin", means the current folder.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((std::filesystem::path(dir.empty() ? "." : dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}
#endif

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // A quote can't stand inside single quotes, so the string is closed, an escaped quote added and
  // the string opened again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

XmModule SyncModule(uint16_t rows, const std::vector<std::pair<int32_t, uint8_t>>& syncs) {
  XmModule m;
  m.name = "silence";
  m.channels = 2;
  m.orders = {0};
  m.patterns.resize(1);
  m.patterns[0].Resize(rows, 2);
  // Every value goes into channel 0, so of two pairs with the same row the later one stays.
  for (const auto& [row, value] : syncs) {
    XmCell& cell = m.patterns[0].At(row, 0, 2);
    cell.effect = XmEffectSync;
    cell.param = value;
  }
  return m;
}

std::string MakeSilentShowData(const std::string& name) {
  const std::string dir = MakeTempDir(name);
  WriteFileBytes(dir + "/obuk.dat", GzipBytes(BuildArchiveContent({{"a.bin", {1, 2, 3}}})));
  for (const char* file : {"tsss.xm", "gosub2.xm", "greet.xm"})
    WriteFileBytes(dir + "/" + file, WriteXm(SyncModule(64, {})));
  return dir;
}

XmModule ToneModule(int speed, int bpm, int rows, const std::vector<std::tuple<int, int, int, int>>& syncs,
                    int patterns) {
  constexpr int channels = 4;
  XmModule m;
  m.name = "tone";
  m.channels = channels;
  m.speed = static_cast<uint16_t>(speed);
  m.bpm = static_cast<uint16_t>(bpm);
  // Three patterns give the orders 0, 1, 2. At least one is needed, because the note below goes
  // into the first.
  for (int p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
  m.patterns.resize(static_cast<size_t>(patterns));
  for (auto& p : m.patterns) p.Resize(static_cast<uint16_t>(rows), channels);
  m.instruments.push_back(SquareXmInstrument(1));
  m.patterns[0].At(0, 0, channels) = XmCell{49, 1, 0, 0, 0};
  for (auto [pattern, row, channel, value] : syncs) {
    XmCell& cell = m.patterns[static_cast<size_t>(pattern)].At(row, channel, channels);
    // Only the effect and its parameter are set, so a sync value in the very first cell leaves the
    // note there in place.
    cell.effect = XmEffectSync;
    cell.param = static_cast<uint8_t>(value);
  }
  return m;
}
