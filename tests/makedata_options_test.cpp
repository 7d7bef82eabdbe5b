/*
 * Runs the built obuk-makedata as a separate process in a fresh temporary folder and judges it by
 * its exit status, its two output streams and the files it leaves behind. Status 0 means success,
 * 2 a mistake in the options and 1 a folder or file that could not be made. The data files are
 * compared with those of the build, and the icons are decoded again with libpng.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string MakeData = std::string(OBUK_BINARY_DIR) + "/obuk-makedata";
// The archive comes first here, and the size limit test relies on the program writing it first
// too.
const char* const DataFiles[] = {"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm"};
const int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Newlines are what is counted, so a message without one at its end gives 0 and fails a check for
// one line.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A directory is listed in no fixed order; the set makes the result comparable with a plain list
// of names.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// --help and --version answer on stdout with status 0; every mistake in the options
// gives one line on stderr that points to --help, status 2, and writes nothing.
TEST(MakeDataOptions, HelpVersionAndMistakes) {
  const std::string dir = MakeTempDir("makedata-options");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* outStart;  // nullptr: nothing on stdout
  };
  // Help wins even with an unknown option after it. An empty folder name and an empty value for
  // --icons count as mistakes, just like missing ones.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: obuk-makedata "},
      {{"--version"}, 0, "obuk-makedata (OBUK) " OBUK_VERSION "\n"},
      {{"--help", "--bogus"}, 0, "Usage: obuk-makedata "},
      {{}, 2, nullptr},
      {{"--bogus"}, 2, nullptr},
      {{"-x", "out"}, 2, nullptr},
      {{"out1", "out2"}, 2, nullptr},
      {{"--icons"}, 2, nullptr},
      {{"--icons="}, 2, nullptr},
      {{""}, 2, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {MakeData};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandResult run = RunProgram(argv, dir);
    EXPECT_EQ(run.status, c.status);
    if (c.outStart) {
      // Searching backwards from position 0 can match at the very start alone, so this tests for a
      // prefix and leaves the rest of the output free.
      EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Lines(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
  }
  // All the cases ran in this one folder, so a single look at the end shows whether one of them
  // wrote something.
  EXPECT_TRUE(fs::is_empty(dir));
}

// The help names every option the manual page describes.
TEST(MakeDataOptions, HelpNamesEveryOption) {
  const CommandResult run = RunProgram({MakeData, "--help"});
  for (const char* option : {"--icons", "--help", "--version", "DIR"}) EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(MakeDataOptions, MakesAMissingFolderWithItsParents) {
  const std::string dir = MakeTempDir("makedata-folder");
  const CommandResult run = RunProgram({MakeData, "new/deeper/data"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* file : DataFiles) EXPECT_GT(fs::file_size(fs::path(dir) / "new/deeper/data" / file), 1000u) << file;
  // The same bytes as the build's own data folder.
  for (const char* file : DataFiles)
    EXPECT_TRUE(ReadFileBytes(dir + "/new/deeper/data/" + file) == ReadFileBytes(std::string(OBUK_DATA_DIR) + "/" + file))
        << file;
}

TEST(MakeDataOptions, AFolderThatCannotBeMadeFailsWithStatusOne) {
  const std::string dir = MakeTempDir("makedata-blocked");
  // An ordinary file stands where a folder is wanted, both as the target itself and as a parent of
  // it.
  WriteFileBytes(dir + "/plain", {1, 2, 3});
  // Names the system refuses are reported like any other folder that cannot be made.
  const std::string longName(300, 'x');
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const Case cases[] = {
      {{"plain"}, "plain"},
      {{"plain/below"}, "plain"},
      {{longName}, "File name too long"},
      {{"deeper/" + longName + "/data"}, "File name too long"},
      {{"--icons", longName}, "File name too long"},
      {{"--icons", "plain"}, "plain"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {MakeData};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // The cut keeps the 300 letters of the long name from filling the trace.
    SCOPED_TRACE(::testing::PrintToString(c.arguments).substr(0, 40));
    const CommandResult run = RunProgram(argv, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(dir + "/plain"), std::string("\1\2\3"));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"plain", "deeper"}));  // the parents that could be made
}

TEST(MakeDataOptions, AFileThatCannotBeWrittenLeavesTheOldOneWholeAndNoPartOfTheNew) {
  // A file size limit of 1.5 MB (3000 blocks of 512 bytes) fails the 1.9 MB archive, the
  // first file written, as a full disk would.
  const std::string dir = MakeTempDir("makedata-full");
  fs::create_directory(dir + "/old");
  for (const char* file : DataFiles) fs::copy_file(fs::path(OBUK_DATA_DIR) / file, fs::path(dir) / "old" / file);
  // Four known bytes replace the old archive, so even a write that was broken off after its start
  // would show.
  WriteFileBytes(dir + "/old/obuk.dat", {'k', 'e', 'e', 'p'});
  // The first run meets existing files, the second a folder that it has to make itself. Both must
  // fail in the same way.
  for (const char* folder : {"old", "new"}) {
    SCOPED_TRACE(folder);
    const CommandResult run =
        RunProgram({"sh", "-c", "ulimit -f 3000 && exec " + ShellQuote(MakeData) + " " + folder}, dir);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, std::string("obuk-makedata: cannot write ") + folder + "/obuk.dat: File too large\n");
  }
  EXPECT_EQ(ReadFileBytes(dir + "/old/obuk.dat"), "keep");
  // An exact set of names also rules out a temporary file left beside the old ones.
  EXPECT_EQ(Names(dir + "/old"), (std::set<std::string>{"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm"}));
  EXPECT_TRUE(fs::is_empty(dir + "/new"));
}

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // Pixels are packed four bytes each with alpha last, row after row without gaps. The position is
  // not checked, so x and y must lie inside the picture.
  uint8_t AlphaAt(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

bool ReadPngRgba(const std::string& path, RgbaPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // A picture written with an alpha channel of its own, not one added while reading.
  const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE counts the channels of the requested format, so the format must be set before
  // the buffer is sized. The stride of 0 passed below means rows without padding.
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) && hasAlpha;
}

// --icons alone writes a hicolor tree of the icon and no data; each picture has its
// folder's size, see-through corners and an opaque, many-coloured middle.
TEST(MakeDataIcons, HicolorTreeOfEverySize) {
  const std::string dir = MakeTempDir("makedata-icons");
  const CommandResult run = RunProgram({MakeData, "--icons", "icons"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* file : DataFiles) EXPECT_FALSE(fs::exists(fs::path(dir) / "icons" / file)) << file;
  size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "icons")) folders += entry.is_directory();
  // The count catches a folder of a size that is not in the list, which the loop below would not
  // visit.
  EXPECT_EQ(folders, std::size(IconSizes));
  for (const int size : IconSizes) {
    SCOPED_TRACE(size);
    const std::string path = dir + "/icons/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/obuk.png";
    RgbaPicture icon;
    ASSERT_TRUE(ReadPngRgba(path, icon)) << path;
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_EQ(icon.AlphaAt(x, y), 0) << x << "," << y;
    for (const auto& [x, y] : {std::pair{size / 2, size / 2}, {size / 4, size / 2}, {size / 2, size / 4}})
      EXPECT_EQ(icon.AlphaAt(x, y), 255) << x << "," << y;
    std::set<uint32_t> colours;
    for (size_t i = 0; i < icon.rgba.size(); i += 4)
      colours.insert(static_cast<uint32_t>(icon.rgba[i]) << 16 | icon.rgba[i + 1] << 8 | icon.rgba[i + 2]);
    // The demand grows with the size: more than 32 colours among the 256 pixels of the smallest
    // icon, more than 512 in the largest. A flat or nearly empty picture fails it.
    EXPECT_GT(colours.size(), static_cast<size_t>(size * 2));
  }
}

TEST(MakeDataIcons, SameBytesOnEveryRunAndBesideTheData) {
  const std::string dir = MakeTempDir("makedata-icons-twice");
  ASSERT_EQ(RunProgram({MakeData, "--icons", "first"}, dir).status, 0);
  // Here "second" is the value of --icons and "data" the data folder, so one run has to produce
  // both without changing the icons.
  ASSERT_EQ(RunProgram({MakeData, "--icons", "second", "data"}, dir).status, 0);
  for (const int size : IconSizes) {
    const std::string file = std::to_string(size) + "x" + std::to_string(size) + "/apps/obuk.png";
    EXPECT_TRUE(ReadFileBytes(dir + "/first/" + file) == ReadFileBytes(dir + "/second/" + file)) << file;
  }
  for (const char* file : DataFiles) EXPECT_TRUE(fs::exists(fs::path(dir) / "data" / file)) << file;
}

}  // namespace
