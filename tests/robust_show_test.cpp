// The whole show in virtual time on the data builder's files and on damaged copies of
// them: every run ends with the console lines and status its damage leads to, never
// with a crash, a hang or a sanitizer report. Damage comes from fixed seeds, so every
// run is the same and has one outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
const std::string CheckOk = "\xE2\x96\xA0 Checking obuk.dat [X]\n";
const std::string CheckFailed = "\xE2\x96\xA0 Checking obuk.dat [v] ERROR!\n";
const std::string Modules[] = {"tsss.xm", "gosub2.xm", "greet.xm"};
// Past the show's length (about 234 s) with room to spare: a hold whose sync value a
// damaged module never sends ends here with status 3.
constexpr double BoundSeconds = 300;

// What a run prints on the console and its exit status.
struct Outcome {
  int status;
  std::string out;
};
// The loaders take what they find: the show plays to its end.
const Outcome Finished = {0, CheckOk + "Well that\xC2\xB4s all folks\n"};
const Outcome CheckRefused = {0, CheckFailed};
const Outcome FirstModuleUnreadable = {
    0, CheckOk + "\n          MIDAS error: 'tsss.xm' is not an XM module the player can read\n"};

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Gunzip(const fs::path& path) {
  Bytes out;
  gzFile file = gzopen(path.string().c_str(), "rb");
  if (!file) return out;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  return out;
}

// The builder's archive as its files, in directory order.
std::vector<ArchiveFile> BuilderFiles() {
  const Bytes content = Gunzip(fs::path(OBUK_DATA_DIR) / "obuk.dat");
  std::vector<ArchiveFile> files;
  if (content.size() < 9) return files;
  const size_t trailer = content.size() - 9;
  const uint32_t count = content[trailer + 4];
  const uint32_t directory = Le32(content, trailer + 5);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = directory + i * 24;
    ArchiveFile file;
    file.name = std::string(reinterpret_cast<const char*>(&content[at]));
    const uint32_t size = Le32(content, at + 16);
    const uint32_t offset = Le32(content, at + 20);
    file.data.assign(content.begin() + offset, content.begin() + offset + size);
    files.push_back(std::move(file));
  }
  return files;
}

// Where each directory entry of an archive's content lies.
size_t DirectoryOffset(const Bytes& content) { return Le32(content, content.size() - 4); }

// A data folder: the builder's modules and an archive made by `damage`, plus a chance
// to damage the modules, and what the show then does.
struct Damage {
  const char* name;
  std::function<Bytes()> archive;  // gzip bytes of obuk.dat
  std::function<void(const std::string& dir)> modules;
  Outcome expected;
};

std::string MakeFolder(const Damage& damage) {
  const std::string dir = MakeTempDir(std::string("robust-") + damage.name);
  EXPECT_TRUE(WriteFileBytes(dir + "/obuk.dat", damage.archive()));
  for (const std::string& module : Modules) fs::copy_file(fs::path(OBUK_DATA_DIR) / module, fs::path(dir) / module);
  if (damage.modules) damage.modules(dir);
  return dir;
}

void CutFile(const fs::path& path, double keep) {
  Bytes bytes = ReadBytes(path);
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * keep));
  WriteFileBytes(path.string(), bytes);
}

void MakeFifo(const fs::path& path) {
  fs::remove(path);
#ifdef _WIN32
  // Windows has no FIFOs: a folder in the file's place is the other thing that is not a
  // regular file.
  EXPECT_TRUE(fs::create_directory(path)) << path;
#else
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
#endif
}

void FlipBytes(Bytes& bytes, uint32_t seed, size_t count, size_t from = 0) {
  std::mt19937 random(seed);
  for (size_t i = 0; i < count && bytes.size() > from; ++i) {
    const size_t at = from + random() % (bytes.size() - from);
    bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u + random() % 255));
  }
}

Bytes Intact() { return GzipBytes(BuildArchiveContent(BuilderFiles())); }

bool EndsWith(const std::string& name, const std::string& end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The builder's archive with every entry whose name ends in `kind` changed.
Bytes WithEntries(const std::string& kind, const std::function<void(Bytes&)>& change) {
  std::vector<ArchiveFile> files = BuilderFiles();
  for (ArchiveFile& f : files)
    if (EndsWith(f.name, kind)) change(f.data);
  return GzipBytes(BuildArchiveContent(files));
}

// Every face of a .3d file: its vertex indices and its texture index past their ranges.
void HostileFaces(Bytes& b) {
  size_t at = 2;
  for (uint16_t mesh = 0, meshes = Le16(b, 0); mesh < meshes && at + 4 <= b.size(); ++mesh) {
    const size_t faces = Le16(b, at), vertices = Le16(b, at + 2);
    at += 4;
    for (size_t f = 0; f < faces && at + 48 <= b.size(); ++f, at += 48) {
      PutLe16(b, at + static_cast<size_t>(f % 3) * 2, static_cast<uint16_t>(vertices + f % 7));
      PutLe16(b, at + 46, static_cast<uint16_t>(4 + f % 60000));
    }
    at += vertices * 24;
  }
}

const Damage Damages[] = {
    {"intact", Intact, nullptr, Finished},
    {"entries-truncated",
     [] {
       std::mt19937 random(1);
       std::vector<ArchiveFile> files = BuilderFiles();
       for (ArchiveFile& f : files) f.data.resize(f.data.size() * (random() % 100) / 100);
       return GzipBytes(BuildArchiveContent(files));
     },
     nullptr, Finished},
    {"entries-empty",
     [] {
       std::vector<ArchiveFile> files = BuilderFiles();
       for (ArchiveFile& f : files) f.data.clear();
       return GzipBytes(BuildArchiveContent(files));
     },
     nullptr, Finished},
    {"directory-scrambled",
     [] {
       // Sizes and offsets of every other entry set to values of every scale: small,
       // within the archive, past its end, and near the top of the 32-bit range.
       std::mt19937 random(2);
       Bytes content = BuildArchiveContent(BuilderFiles());
       const size_t directory = DirectoryOffset(content);
       const size_t count = content[content.size() - 5];
       for (size_t i = random() % 2; i < count; i += 2) {
         const size_t at = directory + i * 24;
         for (size_t field : {size_t{16}, size_t{20}}) {
           const uint32_t choices[] = {static_cast<uint32_t>(random() % 64),
                                       static_cast<uint32_t>(random() % content.size()),
                                       static_cast<uint32_t>(content.size() + random() % 100000),
                                       0xFFFFFFFFu - static_cast<uint32_t>(random() % 1000), static_cast<uint32_t>(random())};
           PutLe32(content, at + field, choices[random() % 5]);
         }
       }
       return GzipBytes(content);
     },
     nullptr, Finished},
    {"directory-names-scrambled",
     [] {
       Bytes content = BuildArchiveContent(BuilderFiles());
       const size_t directory = DirectoryOffset(content);
       FlipBytes(content, 3, 200, directory);
       return GzipBytes(content);
     },
     nullptr, Finished},
    {"content-flipped",
     [] {
       Bytes content = BuildArchiveContent(BuilderFiles());
       FlipBytes(content, 4, content.size() / 500);
       return GzipBytes(content);
     },
     nullptr, Finished},
    {"gzip-flipped",
     [] {
       Bytes gz = Intact();
       FlipBytes(gz, 5, 40, 10);  // past the gzip header
       return gz;
     },
     nullptr, CheckRefused},
    {"archive-cut-short",
     [] {
       Bytes gz = Intact();
       gz.resize(gz.size() * 3 / 4);
       return gz;
     },
     nullptr, CheckRefused},
    {"pcx-sizes-hostile",
     [] {
       // Pictures larger than every buffer, and line lengths and plane counts past reason.
       uint32_t n = 0;
       return WithEntries(".pcx", [&n](Bytes& b) {
         switch (n++ % 3) {
           case 0: PutLe16(b, 8, 0xFFFF), PutLe16(b, 10, 0xFFFF); break;
           case 1: PutLe16(b, 66, 0xFFFF); break;
           default: if (b.size() > 65) b[65] = 0xFF; PutLe16(b, 4, 9), PutLe16(b, 6, 0x8000); break;
         }
       });
     },
     nullptr, Finished},
    {"font-glyphs-hostile",
     [] {
       // Glyphs of 255 x 255 pixels from the end of the pool, and a pool count past the file.
       return WithEntries(".bft", [](Bytes& b) {
         for (size_t g = 0; g < 256 && g * 4 + 4 <= b.size(); ++g) {
           b[g * 4] = 255;
           b[g * 4 + 1] = static_cast<uint8_t>(g);
           PutLe16(b, g * 4 + 2, static_cast<uint16_t>(0xFFFF - g));
         }
         PutLe16(b, 1024, 0xFFFF);
       });
     },
     nullptr, Finished},
    {"object-faces-hostile", [] { return WithEntries(".3d", HostileFaces); }, nullptr, Finished},
    {"object-counts-hostile",
     [] {
       // Mesh, face and vertex counts far beyond the data in the file.
       return WithEntries(".3d", [](Bytes& b) {
         PutLe16(b, 0, 0xFFFF);
         PutLe16(b, 2, 0xFFFF);
         PutLe16(b, 4, 0xFFFF);
       });
     },
     nullptr, Finished},
    {"movement-headers-hostile",
     [] {
       // A header announcing 40 tracks; frame lines of stray text.
       return WithEntries(".mov", [](Bytes& b) {
         std::string header;
         for (int i = 0; i < 240; ++i) header += "x  ";
         header += "\r\n";
         Bytes out(header.begin(), header.end());
         const std::string stray = "1e999 -.e+ \r\n9";
         for (size_t i = 0; i < b.size() / 2; ++i) out.push_back(static_cast<uint8_t>(stray[i % stray.size()]));
         b = out;
       });
     },
     nullptr, Finished},
    // Names that are no regular files: a FIFO would block the open until someone writes.
    {"archive-a-fifo", Intact, [](const std::string& dir) { MakeFifo(fs::path(dir) / "obuk.dat"); }, CheckRefused},
    {"first-module-a-fifo", Intact, [](const std::string& dir) { MakeFifo(fs::path(dir) / "tsss.xm"); },
     {0, CheckOk + "\n          MIDAS error: module file 'tsss.xm' is not a regular file\n"}},
    {"first-module-cut-short", Intact, [](const std::string& dir) { CutFile(fs::path(dir) / "tsss.xm", 0.5); },
     Finished},
    {"first-module-header-only", Intact, [](const std::string& dir) { CutFile(fs::path(dir) / "tsss.xm", 0.01); },
     FirstModuleUnreadable},
    {"second-module-cut-short", Intact, [](const std::string& dir) { CutFile(fs::path(dir) / "gosub2.xm", 0.6); },
     Finished},
    {"modules-flipped", Intact,
     [](const std::string& dir) {
       uint32_t seed = 6;
       for (const std::string& module : Modules) {
         Bytes bytes = ReadBytes(fs::path(dir) / module);
         FlipBytes(bytes, seed++, bytes.size() / 200, 60);
         WriteFileBytes(dir + "/" + module, bytes);
       }
     },
     FirstModuleUnreadable},
    {"module-patterns-flipped", Intact,
     [](const std::string& dir) {
       // Past the song header (60 + 276 bytes): patterns, instruments and samples, which
       // the player and the sync reader take as they come.
       uint32_t seed = 9;
       for (const std::string& module : Modules) {
         Bytes bytes = ReadBytes(fs::path(dir) / module);
         FlipBytes(bytes, seed++, 6, 336);
         WriteFileBytes(dir + "/" + module, bytes);
       }
     },
     Finished},
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class Robust : public testing::TestWithParam<Damage> {};

TEST_P(Robust, TheShowEndsAsItsDamageLeads) {
  ASSERT_FALSE(BuilderFiles().empty()) << "no archive in " OBUK_DATA_DIR;
  const Damage& damage = GetParam();
  const std::string dir = MakeFolder(damage);
  char bound[32];
  std::snprintf(bound, sizeof bound, "%g", BoundSeconds);
  // Damaged copies run at 35 frames a second: the same loading and drawing, in half the
  // time (the sanitizer run has many of them).
  const bool intact = std::string(damage.name) == "intact";
  const CommandResult r =
      RunProgram(Argv(Capture, std::string("--max-seconds ") + bound + (intact ? "" : " --fps 35")), dir);
  SCOPED_TRACE(r.err);
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos);
  EXPECT_EQ(r.out, damage.expected.out);
  EXPECT_EQ(r.status, damage.expected.status);
  EXPECT_NE(r.err.find("obuk-capture: status " + std::to_string(r.status) + " after "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Data, Robust, testing::ValuesIn(Damages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
