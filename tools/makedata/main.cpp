/*
 * Command-line tool that writes the archive and music modules into one folder, the icon pictures
 * into another, or both. ParseOptions fills MakeDataOptions, and main then runs WriteData and
 * WriteIcons for the folders that were given. The helpers print their own line on stderr and
 * return false, so main only turns results into an exit status. Work stops at the first failure,
 * and files written before it stay.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content/Content.h"
#include "content/Icon.h"
#include "base/StandardDescriptors.h"
#include "writers/ArchiveWriter.h"
#include "writers/FileReplace.h"
#include "writers/PngWriter.h"

#ifndef OBUK_VERSION
// Used only when the build defines no version; --version prints it.
#define OBUK_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// Repeats what ParseOptions accepts, the paths WriteIcons builds and the statuses main returns, so
// a change there belongs here too.
constexpr const char* HelpText =
    "Usage: obuk-makedata [--icons ICONDIR] DIR\n"
    "  or:  obuk-makedata --icons ICONDIR\n"
    "Writes the show's data into DIR: the archive obuk.dat and the music modules\n"
    "tsss.xm, gosub2.xm and greet.xm, the same bytes on every run. DIR and its\n"
    "parents are made when they are missing.\n"
    "\n"
    "  --icons ICONDIR   write the application icon as ICONDIR/NxN/apps/obuk.png,\n"
    "                    N = 16, 22, 24, 32, 48, 64, 128, 256 (a hicolor theme tree)\n"
    "  --help            print this text and stop\n"
    "  --version         print the version and stop\n"
    "\n"
    "Status: 0 when every file is written, 1 when a file or folder cannot be written,\n"
    "2 for a mistake in the options.\n";

// An empty name means that part wasn't asked for. When ParseOptions succeeds without `stop`, at
// least one is filled.
struct MakeDataOptions {
  std::string dataDir;  // empty: no data
  std::string iconDir;  // empty: no icon
};

// False, with the hint already printed, for a mistake in the options.
bool ParseOptions(int argc, char** argv, MakeDataOptions& options, bool& stop) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      // After "--" every argument is a folder name, so "-- -out" writes into a folder called
      // "-out".
      optionsEnd = true;
    } else if (!optionsEnd && arg == "--help") {
      std::fputs(HelpText, stdout);
      // Ends parsing at once: later arguments aren't looked at, but a mistake before --help has
      // already been reported.
      stop = true;
      return true;
    } else if (!optionsEnd && arg == "--version") {
      std::printf("obuk-makedata (OBUK) %s\n", OBUK_VERSION);
      stop = true;
      return true;
    } else if (!optionsEnd && (arg == "--icons" || arg.rfind("--icons=", 0) == 0)) {
      // Only the two-word form needs another argument. An empty value, as in "--icons=", is caught
      // below for both forms.
      if (arg == "--icons" && i + 1 >= argc) {
        std::fprintf(stderr, "obuk-makedata: --icons needs a folder (see --help)\n");
        return false;
      }
      // The increment consumes the folder so the loop doesn't read it again as the data folder. If
      // --icons is repeated, the last one counts.
      options.iconDir = arg == "--icons" ? argv[++i] : arg.substr(std::strlen("--icons="));
      if (options.iconDir.empty()) {
        std::fprintf(stderr, "obuk-makedata: --icons needs a folder (see --help)\n");
        return false;
      }
    } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" doesn't get here; it is taken as a folder name.
      std::fprintf(stderr, "obuk-makedata: unknown option '%s' (see --help)\n", arg.c_str());
      return false;
    } else if (arg.empty()) {
      // Refused because an empty dataDir stands for "not given", which the next test relies on
      // too.
      std::fprintf(stderr, "obuk-makedata: an empty folder name (see --help)\n");
      return false;
    } else if (!options.dataDir.empty()) {
      std::fprintf(stderr, "obuk-makedata: more than one data folder: '%s' (see --help)\n", arg.c_str());
      return false;
    } else {
      options.dataDir = arg;
    }
  }
  if (options.dataDir.empty() && options.iconDir.empty()) {
    std::fprintf(stderr, "obuk-makedata: no folder given (see --help)\n");
    return false;
  }
  return true;
}

bool MakeFolder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  // An existing folder is no error. If creation failed, is_directory isn't called, so `error`
  // still holds the reason for the message.
  if (!error && fs::is_directory(dir, error)) return true;
  std::fprintf(stderr, "obuk-makedata: cannot make the folder %s: %s\n", dir.string().c_str(),
               error ? error.message().c_str() : "a file has that name");
  return false;
}

// One file, written whole or not at all; false with a line.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (ReplaceFileBytes(path.string(), bytes, error)) return true;
  std::fprintf(stderr, "obuk-makedata: cannot write %s: %s\n", path.string().c_str(), error.c_str());
  return false;
}

// The archive's entries follow the order of the Add calls. The chain of && writes the archive
// first, and each module only if the files before it succeeded.
bool WriteData(const fs::path& dir) {
  if (!MakeFolder(dir)) return false;
  std::vector<ArchiveFile> files;
  AddPictures(files);
  AddFonts(files);
  AddRelief(files);
  AddModels(files);
  AddPaths(files);
  return WriteFile(dir / "obuk.dat", GzipBytes(BuildArchiveContent(files))) &&
         WriteFile(dir / "tsss.xm", ComposeTitleModule()) && WriteFile(dir / "gosub2.xm", ComposeTunnelModule()) &&
         WriteFile(dir / "greet.xm", ComposeGreetingsModule());
}

bool WriteIcons(const fs::path& dir) {
  for (const IconPicture& icon : MakeIcons()) {
    const std::string size = std::to_string(icon.size);
    // The 48-pixel icon goes to 48x48/apps under `dir`.
    const fs::path folder = dir / (size + "x" + size) / "apps";
    if (!MakeFolder(folder)) return false;
    const std::vector<uint8_t> png = WritePngRgba(icon.size, icon.size, icon.pixels);
    // An empty result counts as a failure here, before an empty picture could be written.
    if (png.empty()) {
      std::fprintf(stderr, "obuk-makedata: cannot make the %sx%s icon\n", size.c_str(), size.c_str());
      return false;
    }
    if (!WriteFile(folder / "obuk.png", png)) return false;
  }
  return true;
}

}  // namespace

// obuk-makedata DIR: writes the archive and the three modules into DIR; --icons: the
// application icon.
int main(int argc, char** argv) {
  if (!KeepStandardDescriptorsOpen()) return 1;
  ReportFileSizeLimit();
  MakeDataOptions options;
  bool stop = false;
  if (!ParseOptions(argc, argv, options, stop)) return 2;
  // stdout may be buffered, so a failed write can show up only at the flush; --help into a full
  // disk then returns 1.
  if (stop) return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  // Data comes before icons, and if it fails the icons aren't tried.
  if (!options.dataDir.empty() && !WriteData(options.dataDir)) return 1;
  if (!options.iconDir.empty() && !WriteIcons(options.iconDir)) return 1;
  return 0;
}
