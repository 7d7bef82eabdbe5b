#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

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
  std::filesystem::path startDir = std::filesystem::current_path();
};

TempFolderList TempFolders;

void RemoveTempFolders(TempScope scope, bool passed) {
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
      if (!error && cwd.string().rfind(it->path.string(), 0) == 0) std::filesystem::current_path(TempFolders.startDir, error);
      std::filesystem::remove_all(it->path, error);
    } else {
      std::printf("test files kept in %s\n", it->path.string().c_str());
    }
    it = folders.erase(it);
  }
}

class TempFolderCleanup : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override { RemoveTempFolders(TempScope::Test, !test.result()->Failed()); }
  void OnTestSuiteEnd(const testing::TestSuite& suite) override {
    RemoveTempFolders(TempScope::Suite, !suite.ad_hoc_test_result().Failed() && suite.failed_test_count() == 0);
  }
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    RemoveTempFolders(TempScope::Program, !unit.ad_hoc_test_result().Failed() && unit.failed_test_count() == 0);
  }
};

}  // namespace

void InstallTempFolderCleanup() {
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<TempFolderCleanup>().release());  // GoogleTest owns it
}

std::string MakeTempDir(const std::string& name) {
  // CTest runs the cases of one program as separate processes, side by side: the
  // process id keeps their folders apart.
  const auto dir = std::filesystem::path(OBUK_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const TempScope scope = unit.current_test_info()    ? TempScope::Test
                          : unit.current_test_suite() ? TempScope::Suite
                                                      : TempScope::Program;
  bool known = false;
  for (const TempFolder& f : TempFolders.folders) known = known || f.path == dir;
  if (!known) TempFolders.folders.push_back({dir, scope});
  return dir.string();
}

CommandResult RunCommand(const std::string& command, const std::string& dir) {
  CommandResult result;
  const std::string errFile = std::filesystem::path(OBUK_BINARY_DIR) / ("test-tmp/stderr-" + std::to_string(::getpid()));
  const std::string full = "cd '" + dir + "' && " + command + " 2>'" + errFile + "'";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(errFile, std::ios::binary);
  std::stringstream ss;
  ss << err.rdbuf();
  result.err = ss.str();
  std::filesystem::remove(errFile);
  return result;
}

std::string ReadFileBytes(const std::string& path) {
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
  for (const char* file : {"tsss.xm", "gosub2.xm", "greet.xm"}) WriteFileBytes(dir + "/" + file, WriteXm(SyncModule(64, {})));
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
  for (int p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
  m.patterns.resize(static_cast<size_t>(patterns));
  for (auto& p : m.patterns) p.Resize(static_cast<uint16_t>(rows), channels);
  XmInstrument instrument;
  instrument.name = "square";
  XmSample sample;
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int16_t>(i < 32 ? 6000 : -6000));
  sample.loopType = 1;
  sample.loopLength = 64;
  instrument.samples.push_back(sample);
  m.instruments.push_back(instrument);
  m.patterns[0].At(0, 0, channels) = XmCell{49, 1, 0, 0, 0};
  for (auto [pattern, row, channel, value] : syncs) {
    XmCell& cell = m.patterns[static_cast<size_t>(pattern)].At(row, channel, channels);
    cell.effect = XmEffectSync;
    cell.param = static_cast<uint8_t>(value);
  }
  return m;
}
