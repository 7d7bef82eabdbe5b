#pragma once
// Helpers for the fuzz targets: loaders read the archive named in ArchivePath, so a
// target writes its input into an archive in a temporary file and checks it, and
// the loaders then take the same path as with the show's own archive.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "writers/ArchiveWriter.h"

// The temporary archive file of this process (removed at exit).
inline const std::string& FuzzArchivePath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/obuk-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return pattern;
  }();
  return path;
}

// Writes the archive file's bytes as they are and runs the archive check.
inline bool UseFuzzArchiveFile(const std::vector<uint8_t>& fileBytes) {
  if (!WriteFileBytes(FuzzArchivePath(), fileBytes)) std::abort();
  return CheckArchive(FuzzArchivePath().c_str());
}

// An archive of these files, compressed fast.
inline bool UseFuzzArchive(const std::vector<ArchiveFile>& files) {
  return UseFuzzArchiveFile(GzipBytes(BuildArchiveContent(files), 1));
}

// When OBUK_FUZZ_SEED_DIR is set (scripts/fuzz.sh sets it to the corpus folder), a
// target's LLVMFuzzerInitialize writes its seed inputs there with this.
inline void WriteFuzzSeed(const char* name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("OBUK_FUZZ_SEED_DIR");
  if (!dir || !*dir) return;
  WriteFileBytes(std::string(dir) + "/seed-" + name, bytes);
}
