#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "base/LoadInterrupt.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The test's folder as seen from the current one: ArchivePath has room for 127
// characters, and the way from the test's working folder into the build tree is
// short wherever the checkout lies.
std::string TestDir() {
  const std::string dir =
      MakeTempDir(std::string("assets_archive_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  return std::filesystem::relative(dir).string();
}

// Writes `fileBytes` as the archive file and runs the check on it.
bool CheckBytes(const std::vector<uint8_t>& fileBytes) {
  const std::string path = TestDir() + "/obuk.dat";
  EXPECT_TRUE(WriteFileBytes(path, fileBytes));
  return CheckArchive(path.c_str());
}

bool CheckFiles(const std::vector<ArchiveFile>& files) { return CheckBytes(GzipBytes(BuildArchiveContent(files))); }

// Content given as pieces, each some bytes followed by a run of zeros, gzipped as it
// goes, so that a hundred megabytes of content never sit in memory.
struct Piece {
  std::vector<uint8_t> bytes;
  uint64_t zeros = 0;
};
std::vector<uint8_t> GzipPieces(const std::vector<Piece>& pieces) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(1 << 16);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  const auto feed = [&](const uint8_t* bytes, size_t count, int flush) {
    z.next_in = const_cast<uint8_t*>(bytes);
    z.avail_in = static_cast<uInt>(count);
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (const Piece& piece : pieces) {
    feed(piece.bytes.data(), piece.bytes.size(), Z_NO_FLUSH);
    for (uint64_t left = piece.zeros; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
      feed(zeros.data(), n, Z_NO_FLUSH);
      left -= n;
    }
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A directory entry's 24 bytes.
std::vector<uint8_t> EntryBytes(const char* name, uint32_t size, uint32_t offset) {
  std::vector<uint8_t> entry(24, 0);
  std::memcpy(entry.data(), name, std::strlen(name));
  PutLe32(entry, 16, size);
  PutLe32(entry, 20, offset);
  return entry;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int32_t Polls = 0;
void CountPoll() { ++Polls; }

}  // namespace

TEST(AssetsArchive, WriterLaysOutEntriesDirectoryAndTrailer) {
  // Three entries whose data fill 100,000 bytes: the directory starts at 100,000.
  const std::vector<ArchiveFile> files = {
      {"load1.pcx", std::vector<uint8_t>(60000, 1)},
      {"exit.pcx", std::vector<uint8_t>(39999, 2)},
      {"x", {3}},
  };
  const std::vector<uint8_t> content = BuildArchiveContent(files);
  ASSERT_EQ(content.size(), 100000u + 3 * 24 + 9);
  const std::vector<uint8_t> trailer(content.end() - 9, content.end());
  EXPECT_EQ(trailer, (std::vector<uint8_t>{0x54, 0x42, 0, 0, 3, 0xA0, 0x86, 0x01, 0x00}));
  const uint8_t* second = content.data() + 100000 + 24;
  EXPECT_STREQ(reinterpret_cast<const char*>(second), "exit.pcx");
  EXPECT_EQ(std::vector<uint8_t>(second + 16, second + 24), (std::vector<uint8_t>{0x3F, 0x9C, 0, 0, 0x60, 0xEA, 0, 0}));
  // The same content always gives the same gzip bytes.
  EXPECT_EQ(GzipBytes(content), GzipBytes(content));
}

TEST(AssetsArchive, ChecksAndReadsTheDirectory) {
  ASSERT_TRUE(CheckFiles({{"load1.pcx", Bytes("abcdef")}, {"obuk.raw", Bytes("0123456789")}, {"e", {}}}));
  ASSERT_EQ(ArchiveDirectory.count, 3);
  EXPECT_STREQ(ArchiveDirectory.entries[1].name, "obuk.raw");
  EXPECT_EQ(FindEntryOffset("load1.pcx"), 0);
  EXPECT_EQ(FindEntrySize("load1.pcx"), 6);
  EXPECT_EQ(FindEntryOffset("obuk.raw"), 6);
  EXPECT_EQ(FindEntrySize("obuk.raw"), 10);
  EXPECT_EQ(FindEntrySize("e"), 0);
  EXPECT_NE(std::strstr(ArchivePath, "/obuk.dat"), nullptr);

  char buffer[16] = {};
  EXPECT_EQ(LoadArchiveFile("obuk.raw", buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "0123456789");
}

TEST(AssetsArchive, CheckFailsOnFilesThatAreNoArchive) {
  const std::vector<uint8_t> good = BuildArchiveContent({{"a", Bytes("x")}});
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[wrongMagic.size() - 8] = 'C';
  const std::vector<uint8_t> gzipped = GzipBytes(good);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"not gzip, though its bytes end with a trailer", good},
      {"gzip without the trailer magic", GzipBytes(wrongMagic)},
      {"gzip of fewer than 9 bytes", GzipBytes(Bytes("TB"))},
      {"gzip of nothing", GzipBytes({})},
      {"gzip stream cut in half", std::vector<uint8_t>(gzipped.begin(), gzipped.begin() + gzipped.size() / 2)},
      {"empty file", {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(CheckBytes(c.file)) << c.what;
  EXPECT_FALSE(CheckArchive((TestDir() + "/missing.dat").c_str()));
}

#ifndef _WIN32  // Windows has no FIFOs, and no alarm to end a hanging open
// What is not a regular file is refused at once, even a FIFO that nobody writes to,
// and a loader does not wait on one put in the archive's place after the check.
TEST(AssetsArchive, CheckRefusesWhatIsNotARegularFile) {
  const std::string dir = TestDir();
  ASSERT_EQ(::mkfifo((dir + "/fifo.dat").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.dat").c_str(), 0700), 0);
  ::alarm(10);  // an open that waits ends the test instead of hanging it
  EXPECT_FALSE(CheckArchive((dir + "/fifo.dat").c_str()));
  EXPECT_FALSE(CheckArchive((dir + "/folder.dat").c_str()));
  EXPECT_FALSE(CheckArchive("/dev/zero"));

  const std::string path = dir + "/obuk.dat";
  ASSERT_TRUE(WriteFileBytes(path, GzipBytes(BuildArchiveContent({{"a", Bytes("abc")}}))));
  ASSERT_TRUE(CheckArchive(path.c_str()));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  char buffer[4] = {};
  EXPECT_EQ(LoadArchiveFile("a", buffer, sizeof buffer), 0u);
  EntryStream stream;
  EXPECT_FALSE(OpenEntry("a", stream));
  ::alarm(0);
}
#endif

// A small file can hold endless content (zeros compress a thousand to one). The check
// reads up to its far offset, 100,000,000 bytes, and finds a trailer there; entries that
// lie past what it read are empty, instead of every loader decompressing up to them.
// Long decompressions look for an interrupt all along.
TEST(AssetsArchive, EntriesPastTheContentTheCheckFoundAreEmpty) {
  constexpr uint32_t Far = 100000000;
  constexpr uint32_t Middle = 50000000;
  const uint32_t directory = Far - 9 - 3 * 24;
  const std::vector<uint8_t> table = Concat(
      Concat(EntryBytes("near", 5, 0), EntryBytes("mid", 6, Middle)), EntryBytes("past", 5, Far + 100));
  std::vector<uint8_t> trailer = {'T', 'B', 0, 0, 3, 0, 0, 0, 0};
  PutLe32(trailer, 5, directory);
  const std::vector<uint8_t> file = GzipPieces({
      {Bytes("near!"), Middle - 5},
      {Bytes("middle"), directory - Middle - 6},
      {Concat(table, trailer), 100},
      {Bytes("hello"), 1 << 20},
  });
  ASSERT_LT(file.size(), 1000000u);

  Polls = 0;
  SetLoadInterruptCheck(CountPoll);
  const bool checked = CheckBytes(file);
  const int32_t checkPolls = Polls;
  ASSERT_TRUE(checked);
  ASSERT_EQ(ArchiveDirectory.count, 3);
  // 100 MB read in pieces of at most 128 KB: a look after each.
  EXPECT_GE(checkPolls, static_cast<int32_t>(Far / (128 * 1024)));

  char buffer[8] = {};
  EXPECT_EQ(LoadArchiveFile("near", buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "near!");
  Polls = 0;
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(LoadArchiveFile("mid", buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "middle");
  EXPECT_GE(Polls, static_cast<int32_t>(Middle / (64 * 1024)) - 1) << "50 MB skipped in 64 KB pieces";

  // The directory says 5 bytes, but they lie beyond the content as checked.
  EXPECT_EQ(FindEntrySize("past"), 5);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(LoadArchiveFile("past", buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  EntryStream stream;
  ASSERT_TRUE(OpenEntry("past", stream));
  EXPECT_EQ(stream.entrySize, 0u);
  EXPECT_EQ(GetEntryByte(stream), -1);
  CloseEntry(stream);
  SetLoadInterruptCheck(nullptr);
}

TEST(AssetsArchive, NameThatDoesNotFitIsRefusedNotCut) {
  const std::string dir = TestDir();
  ASSERT_TRUE(WriteFileBytes(dir + "/obuk.dat", GzipBytes(BuildArchiveContent({{"a", Bytes("first")}}))));
  ASSERT_TRUE(WriteFileBytes(dir + "/obuk.da", GzipBytes(BuildArchiveContent({{"b", Bytes("second")}}))));
  // Names of the same file, padded with "./" (and one "//" for an odd length) to
  // exactly `length` characters.
  auto nameOfLength = [&](size_t length) {
    std::string name = dir + "/";
    const size_t tail = std::strlen("obuk.dat");
    EXPECT_LT(name.size() + tail, length) << "the test folder's way is too long for this test";
    if ((length - name.size() - tail) % 2 == 1) name += "/";
    while (name.size() + tail < length) name += "./";
    return name + "obuk.dat";
  };
  const std::string longest = nameOfLength(ArchivePathCapacity - 1);
  ASSERT_EQ(longest.size(), 127u);
  ASSERT_TRUE(CheckArchive(longest.c_str()));
  EXPECT_STREQ(ArchivePath, longest.c_str());
  char buffer[8] = {};
  EXPECT_EQ(LoadArchiveFile("a", buffer, sizeof buffer), 5u);

  // One more character and the name no longer fits. Cut at 127 characters it would
  // name "obuk.da", a real file: the check refuses it and leaves everything as it was.
  const std::string tooLong = nameOfLength(ArchivePathCapacity);
  ASSERT_EQ(tooLong.size(), 128u);
  ASSERT_TRUE(std::filesystem::exists(tooLong.substr(0, 127)));
  EXPECT_FALSE(CheckArchive(tooLong.c_str()));
  EXPECT_STREQ(ArchivePath, longest.c_str());
  EXPECT_EQ(FindEntrySize("a"), 5);
  EXPECT_EQ(FindEntrySize("b"), EntryMissing);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(LoadArchiveFile("a", buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "first");
  EXPECT_FALSE(CheckArchive((tooLong + std::string(300, 'x')).c_str()));
}

TEST(AssetsArchive, LastMatchWinsAndNamesAreCaseSensitive) {
  ASSERT_TRUE(CheckFiles({{"a.pcx", Bytes("1")}, {"A.pcx", Bytes("22")}, {"a.pcx", Bytes("333")}}));
  EXPECT_EQ(FindEntryOffset("a.pcx"), 3);
  EXPECT_EQ(FindEntrySize("a.pcx"), 3);
  EXPECT_EQ(FindEntryOffset("A.pcx"), 1);
  EXPECT_EQ(FindEntryOffset("A.PCX"), EntryMissing);
  EXPECT_EQ(FindEntryOffset("a.pc"), EntryMissing);
  EXPECT_EQ(FindEntryOffset("a.pcx "), EntryMissing);
}

TEST(AssetsArchive, MissingNamesReadNothing) {
  // Count 0 passes the check, and then every lookup fails.
  for (const bool empty : {true, false}) {
    ASSERT_TRUE(CheckFiles(empty ? std::vector<ArchiveFile>{} : std::vector<ArchiveFile>{{"a", Bytes("abc")}}));
    EXPECT_EQ(ArchiveDirectory.count, empty ? 0 : 1);
    EXPECT_EQ(FindEntryOffset("b"), EntryMissing);
    EXPECT_EQ(FindEntrySize("b"), EntryMissing);
    char buffer[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(LoadArchiveFile("b", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer, 4), "keep");
    EntryStream stream;
    EXPECT_FALSE(OpenEntry("b", stream));
    EXPECT_EQ(stream.file, nullptr);
  }
}

TEST(AssetsArchive, DamagedDirectoryNamingAHugeSizeCannotOverrunTheBuffer) {
  std::vector<uint8_t> content = BuildArchiveContent({{"big", Bytes("0123456789")}, {"next", Bytes("NEXT")}});
  PutLe32(content, 14 + 16, 0xFFFFFFFFu);  // the size of "big"
  ASSERT_TRUE(CheckBytes(GzipBytes(content)));
  EXPECT_EQ(FindEntrySize("big"), 0xFFFFFFFFLL);

  std::vector<char> buffer(8 + 4, '#');
  EXPECT_EQ(LoadArchiveFile("big", buffer.data(), 8), 8u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "01234567####");
  // With room to spare, the read ends where the content ends.
  std::vector<uint8_t> all(content.size() + 100, 0);
  EXPECT_EQ(LoadArchiveFile("big", all.data(), all.size()), content.size());
}

TEST(AssetsArchive, DirectoryBeyondTheEndReadsAsEmptyEntries) {
  std::vector<uint8_t> content = BuildArchiveContent({{"a", Bytes("abc")}});
  PutLe32(content, content.size() - 4, 5000);
  ASSERT_TRUE(CheckBytes(GzipBytes(content)));
  EXPECT_EQ(ArchiveDirectory.count, 1);
  EXPECT_EQ(FindEntryOffset("a"), EntryMissing);
}

TEST(AssetsArchive, EntryStreamStaysInsideItsEntry) {
  ASSERT_TRUE(CheckFiles({{"first", Bytes("xy")}, {"a", Bytes("ABCD")}, {"b", Bytes("EFGH")}}));
  EntryStream stream;
  ASSERT_TRUE(OpenEntry("a", stream));
  EXPECT_EQ(stream.entryOffset, 2u);
  EXPECT_EQ(stream.entrySize, 4u);
  std::string got;
  for (int i = 0; i < 6; ++i) got.push_back(static_cast<char>(GetEntryByte(stream)));
  EXPECT_EQ(got, std::string("ABCD\xFF\xFF", 6));

  SeekEntry(stream, 1);  // back
  char block[8] = {};
  EXPECT_EQ(ReadEntry(stream, block, sizeof block), 3u);
  EXPECT_STREQ(block, "BCD");
  EXPECT_EQ(ReadEntry(stream, block, sizeof block), 0u);

  SeekEntry(stream, 3);
  EXPECT_EQ(GetEntryByte(stream), 'D');
  SeekEntry(stream, 9);  // beyond the entry
  EXPECT_EQ(GetEntryByte(stream), -1);
  EXPECT_EQ(ReadEntry(stream, block, 1), 0u);
  CloseEntry(stream);
  EXPECT_EQ(stream.file, nullptr);
}

TEST(AssetsArchive, DirectoryFarFromTheEndIsFoundToo) {
  // The directory at the start, 300,000 bytes of data after it, then the trailer.
  std::vector<uint8_t> content(24, 0);
  std::memcpy(content.data(), "far", 3);
  PutLe32(content, 16, 5);
  PutLe32(content, 20, 24 + 99990);
  for (int32_t i = 0; i < 300000; ++i) content.push_back(static_cast<uint8_t>('a' + i % 7));
  const uint8_t trailer[9] = {'T', 'B', 0, 0, 1, 0, 0, 0, 0};
  content.insert(content.end(), trailer, trailer + 9);
  ASSERT_TRUE(CheckBytes(GzipBytes(content)));
  ASSERT_EQ(ArchiveDirectory.count, 1);
  char buffer[6] = {};
  EXPECT_EQ(LoadArchiveFile("far", buffer, 5), 5u);
  EXPECT_STREQ(buffer, "cdefg");  // 99990 % 7 = 2
}

TEST(AssetsArchive, EntriesReadInAnyOrderAndSideBySide) {
  std::vector<ArchiveFile> files;
  for (int32_t i = 0; i < 5; ++i) {
    files.push_back({"e" + std::to_string(i), std::vector<uint8_t>(50000 + i, static_cast<uint8_t>('0' + i))});
  }
  ASSERT_TRUE(CheckFiles(files));
  std::vector<uint8_t> buffer(60000);
  for (const int32_t i : {1, 3, 4, 0, 2, 2, 4, 3}) {
    const std::string name = "e" + std::to_string(i);
    ASSERT_EQ(LoadArchiveFile(name.c_str(), buffer.data(), buffer.size()), 50000u + i) << name;
    EXPECT_EQ(buffer[0], '0' + i);
    EXPECT_EQ(buffer[50000 + i - 1], '0' + i);
  }
  EntryStream a, b;
  ASSERT_TRUE(OpenEntry("e3", a));
  ASSERT_TRUE(OpenEntry("e1", b));
  EXPECT_EQ(GetEntryByte(a), '3');
  EXPECT_EQ(GetEntryByte(b), '1');
  CloseEntry(b);
  EXPECT_EQ(GetEntryByte(a), '3');
  CloseEntry(a);
  ASSERT_TRUE(OpenEntry("e4", a));
  SeekEntry(a, 50003);
  EXPECT_EQ(GetEntryByte(a), '4');
  EXPECT_EQ(GetEntryByte(a), -1);
  CloseEntry(a);
  // A new check drops whatever stream was kept for the next loader.
  ASSERT_TRUE(CheckFiles({{"e1", {'x'}}}));
  EXPECT_EQ(LoadArchiveFile("e1", buffer.data(), buffer.size()), 1u);
  EXPECT_EQ(buffer[0], 'x');
}
