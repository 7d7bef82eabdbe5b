/*
 * Runs the capture program on an absent, a non-gzip, a trailerless and a complete obuk.dat and
 * compares its whole output each time. Each case has a folder holding at most the archive, so even
 * the complete one stops early, at the first module. The exit status is 0 in every case, which
 * leaves the printed text to tell a pass from a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
// Stops at the bracket because each case adds its own ending: "X]" for a pass, "v] ERROR!" for a
// failure.
const std::string CheckLine = "\xE2\x96\xA0 Checking obuk.dat [";  // the small square in UTF-8

struct ArchiveCase {
  const char* name;
  std::vector<uint8_t> file;  // empty: no obuk.dat at all
  bool passes;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ShowStartUp, ArchiveCheckLine) {
  std::vector<uint8_t> noTrailer = GzipBytes(Bytes("just some bytes, no trailer at all"));
  std::vector<uint8_t> content = BuildArchiveContent({{"a.bin", Bytes("hello")}});
  const ArchiveCase cases[] = {
      {"missing", {}, false},
      {"not-gzip", Bytes("plain text, not a gzip stream, and no trailer here either"), false},
      {"no-trailer", noTrailer, false},
      {"valid", GzipBytes(content), true},
  };
  for (const ArchiveCase& c : cases) {
    const std::string dir = MakeTempDir(std::string("startup-") + c.name);
    if (!c.file.empty()) {
      ASSERT_TRUE(WriteFileBytes(dir + "/obuk.dat", c.file));
    }
    const CommandResult r = RunProgram(Argv(Capture, "--data . --max-seconds 30"), dir);
    if (c.passes) {
      // The check passes; with no modules in the folder the music kit then stops the show.
      EXPECT_EQ(r.out, CheckLine + "X]\n\n          MIDAS error: cannot open module file 'tsss.xm'\n") << c.name;
    } else {
      EXPECT_EQ(r.out, CheckLine + "v] ERROR!\n") << c.name;
    }
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
  }
}

}  // namespace
