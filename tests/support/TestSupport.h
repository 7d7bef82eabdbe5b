#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

// Helpers shared by the tests.

// A fresh empty folder under the build tree for one test's files, of its own process.
// It is removed when the test (or, made in a suite's set-up, the suite) passes, and
// kept after a failure.
std::string MakeTempDir(const std::string& name);

// The same, named after the running test.
std::string MakeTestDir();

// Writes `files` as an archive at `path` and checks it as the show does at start, which
// makes it the archive every loader reads. A step that fails is a fatal failure of the
// test (ASSERT_NO_FATAL_FAILURE stops a set-up there).
void UseArchive(const std::string& path, const std::vector<ArchiveFile>& files);

// The same as obuk.dat in a fresh folder named after the running test.
void UseArchive(const std::vector<ArchiveFile>& files);

// Hands the folders of MakeTempDir to GoogleTest's events (the test main calls it).
void InstallTempFolderCleanup();

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in a folder without a shell, so that no path needs quoting: argv[0] is
// a path or a name looked up in PATH. `environment` holds NAME=value settings that
// replace or add to the inherited ones. Collects both outputs and the exit status (-1
// after a signal, 127 when the program cannot start).
CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& dir = ".",
                         const std::vector<std::string>& environment = {});

// A program and its options written as words between spaces (none of which holds a
// space): Argv(Capture, "--max-seconds 2 --fps 35").
std::vector<std::string> Argv(const std::string& program, const std::string& options);

// Whether a program of this name is in a folder of PATH.
bool OnPath(const std::string& name);

// A word for a POSIX shell script, single-quoted with any quote inside it escaped.
std::string ShellQuote(const std::string& word);

// The bytes of a file (empty when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& path);

// Little-endian numbers in a byte buffer (a std::string or a vector of bytes): reads
// past the end give 0 and writes past it do nothing.
template <typename Buffer>
uint16_t Le16(const Buffer& bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

template <typename Buffer>
uint32_t Le32(const Buffer& bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return 0;
  return static_cast<uint32_t>(Le16(bytes, at)) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

inline void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  if (at > bytes.size() || bytes.size() - at < 2) return;
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (at > bytes.size() || bytes.size() - at < 4) return;
  PutLe16(bytes, at, static_cast<uint16_t>(value));
  PutLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// A silent two-channel module of one pattern of `rows` rows whose rows carry the
// given sync values (row, value).
XmModule SyncModule(uint16_t rows, const std::vector<std::pair<int32_t, uint8_t>>& syncs);

// A data folder the show starts from and then waits in: an archive with one entry and
// three silent modules without sync values, so the show runs on until a time bound.
std::string MakeSilentShowData(const std::string& name);

// A four-channel module of `patterns` patterns of `rows` rows, played in order, with
// one looped square-wave instrument that sounds from the first row, and W effects at
// the given (pattern, row, channel, value).
XmModule ToneModule(int speed, int bpm, int rows, const std::vector<std::tuple<int, int, int, int>>& syncs,
                    int patterns = 1);
