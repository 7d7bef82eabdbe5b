#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InstallTree.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Builds the Debian package of this build tree into a folder of the test's own, unpacks
// it there and returns the unpacked root; `deb` gets the package's path.
std::string BuildAndUnpack(const std::string& name, std::string& deb) {
  const std::string dir = MakeTempDir(name);
  const CommandResult pack =
      RunProgram({"cpack", "--config", std::string(OBUK_BINARY_DIR) + "/CPackConfig.cmake", "-B", dir + "/out"}, dir);
  EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
  for (const auto& entry : fs::directory_iterator(dir + "/out"))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  EXPECT_FALSE(deb.empty()) << pack.out;
  const CommandResult unpack = RunProgram({"dpkg-deb", "-x", deb, "root"}, dir);
  EXPECT_EQ(unpack.status, 0) << unpack.err;
  return dir + "/root";
}

std::string ControlField(const std::string& deb, const std::string& field) {
  std::string value = RunProgram({"dpkg-deb", "-f", deb, field}).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The options a program's --help lists: every word of its option lines that begins with "--".
std::vector<std::string> HelpOptions(const std::string& help) {
  std::vector<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || at == 0 || line.compare(at, 2, "--") != 0) continue;
    options.push_back(line.substr(at, line.find_first_of(" =", at) - at));
  }
  return options;
}

// A manual page's roff source, with the escaped hyphens as plain ones.
std::string PageText(const std::string& gzipped) {
  std::string text = RunProgram({"gzip", "-dc", gzipped}).out;
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

#define SKIP_WITHOUT_DPKG_DEB()                                                          \
  if (!OnPath("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: no package is built here"

// The package installs in Debian's games layout, takes its dependencies from the
// programs' shared libraries, and passes lintian, the desktop entry and AppStream
// checkers; its manual pages are compressed for good and render without warnings.
TEST(Package, GamesLayoutFieldsAndCheckers) {
  SKIP_WITHOUT_DPKG_DEB();
  std::string deb;
  const std::string root = BuildAndUnpack("package-layout", deb);
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(fs::path(deb).filename().string().rfind(std::string("obuk_") + OBUK_VERSION + "_", 0), 0u) << deb;

  for (const char* file : {"usr/games/obuk", "usr/games/obuk-capture", "usr/games/obuk-makedata", "usr/lib/games/obuk/obuk",
                           "usr/share/games/obuk/obuk.dat", "usr/share/games/obuk/tsss.xm", "usr/share/games/obuk/gosub2.xm",
                           "usr/share/games/obuk/greet.xm", "usr/share/lintian/overrides/obuk"})
    EXPECT_TRUE(fs::exists(fs::path(root) / file)) << file;
  for (const std::string& file : SharedInstallFiles())
    EXPECT_TRUE(fs::exists(fs::path(root) / "usr/share" / file)) << file;
  for (const char* file : {"usr/bin", "usr/libexec", "usr/share/obuk", "usr/local"})
    EXPECT_FALSE(fs::exists(fs::path(root) / file)) << file;

  EXPECT_EQ(ControlField(deb, "Package"), "obuk");
  EXPECT_EQ(ControlField(deb, "Version"), OBUK_VERSION);
  EXPECT_EQ(ControlField(deb, "Section"), "games");
  EXPECT_EQ(ControlField(deb, "Homepage"), "");
  // No mail address exists yet: the reserved domain says so rather than one that bounces.
  EXPECT_EQ(ControlField(deb, "Maintainer"), "The OBUK developers <obuk@obuk.invalid>");
  const std::string copyright = ReadFileBytes(root + "/usr/share/doc/obuk/copyright");
  for (const char* field : {"\nSource:", "\nUpstream-Contact:"})
    EXPECT_EQ(copyright.find(field), std::string::npos) << field;
  const std::string depends = ControlField(deb, "Depends");
  for (const char* library : {"libc6 ", "libstdc++6 ", "libsdl2-2.0-0 ", "libxmp4 ", "libpng16-16 ", "zlib1g "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;

  if (OnPath("lintian")) {
    const CommandResult lintian = RunProgram({"lintian", deb});
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
    EXPECT_EQ(lintian.out.find("W: "), std::string::npos) << lintian.out;
  } else {
    ADD_FAILURE() << "lintian is not installed (scripts/setup.sh test installs it)";
  }

  const std::string desktop = root + "/usr/share/applications/org.obuk.obuk.desktop";
  const CommandResult desktopCheck = RunProgram({"desktop-file-validate", desktop});
  EXPECT_EQ(desktopCheck.status, 0) << desktopCheck.err;
  EXPECT_EQ(desktopCheck.out, "");
  const std::string entry = ReadFileBytes(desktop);
  // The menu entry starts the launcher by its full path, whatever the session's PATH.
  for (const char* line : {"\nExec=/usr/games/obuk\n", "\nIcon=obuk\n", "\nCategories=Game;\n", "\nType=Application\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;

  // The release date, as the changelog's first entry gives it, for the pages and the metainfo.
  const std::string changelog = RunProgram({"gzip", "-dc", root + "/usr/share/doc/obuk/changelog.gz"}).out;
  EXPECT_EQ(changelog.rfind(std::string("obuk (") + OBUK_VERSION + ") ", 0), 0u) << changelog;
  const size_t signature = changelog.find("\n -- ");
  ASSERT_NE(signature, std::string::npos);
  const size_t dateAt = changelog.find(">  ", signature);
  ASSERT_NE(dateAt, std::string::npos);
  const std::string stamp = changelog.substr(dateAt + 3, changelog.find('\n', dateAt) - dateAt - 3);
  std::string releaseDate = RunProgram({"date", "-u", "-d", stamp, "+%F"}).out;
  ASSERT_EQ(releaseDate.size(), 11u) << stamp;
  releaseDate.pop_back();

  const std::string metainfo = root + "/usr/share/metainfo/org.obuk.obuk.metainfo.xml";
  const CommandResult appstream = RunProgram({"appstreamcli", "validate", "--no-net", metainfo});
  EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;
  const std::string component = ReadFileBytes(metainfo);
  for (const char* part : {"<launchable type=\"desktop-id\">org.obuk.obuk.desktop</launchable>", "<content_rating",
                           "<release version=\"" OBUK_VERSION "\""})
    EXPECT_NE(component.find(part), std::string::npos) << part;
  // The project has no web site yet: nothing points at one, so a software centre shows no
  // broken link or picture.
  for (const char* part : {"<url", "<screenshot", "http"}) EXPECT_EQ(component.find(part), std::string::npos) << part;
  EXPECT_NE(component.find("<release version=\"" OBUK_VERSION "\" date=\"" + releaseDate + "\">"), std::string::npos)
      << releaseDate;

  for (const char* page : {"obuk", "obuk-capture", "obuk-makedata"}) {
    SCOPED_TRACE(page);
    const std::string path = root + "/usr/share/man/man6/" + page + ".6.gz";
    // gzip -9n: the best compression flag, and neither a name nor a time in the header.
    const std::string bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08");
    EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name in the header";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time in the header";
    EXPECT_EQ(bytes[8], 2) << "not the best compression";
    const CommandResult render = RunProgram({"man", "--warnings", "-l", path}, ".", {"MANWIDTH=80"});
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.err, "");
    EXPECT_NE(render.out.find("EXIT STATUS"), std::string::npos);
    const std::string text = PageText(path);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"})
      EXPECT_NE(text.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    std::string title = page;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(text.rfind(".TH " + title + " 6 " + releaseDate + " ", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("\"OBUK " OBUK_VERSION "\""), std::string::npos);
  }
  EXPECT_NE(PageText(root + "/usr/share/man/man6/obuk.6.gz").find("\n.SH KEYS\n"), std::string::npos);
  // Every option that the tools' --help lists has its entry in their pages.
  for (const char* tool : {"obuk", "obuk-capture", "obuk-makedata"}) {
    SCOPED_TRACE(tool);
    const CommandResult help = RunProgram({"usr/games/" + std::string(tool), "--help"}, root);
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> options = HelpOptions(help.out);
    EXPECT_GE(options.size(), 3u) << help.out;
    const std::string text = PageText(root + "/usr/share/man/man6/" + tool + ".6.gz");
    for (const std::string& option : options) {
      bool entry = false;
      for (const char* macro : {"\n.B ", "\n.BI ", "\n.BR "}) entry = entry || text.find(macro + option + "\n") != std::string::npos ||
                                                                         text.find(macro + option + " ") != std::string::npos;
      EXPECT_TRUE(entry) << option << " has no entry";
    }
  }
}

// Unpacked into a folder, the package plays the whole show from its own programs and
// data, its launcher finds the data, and its data builder writes the very files it holds.
TEST(Package, UnpackedTreePlaysTheWholeShow) {
  SKIP_WITHOUT_DPKG_DEB();
  std::string deb;
  const std::string root = BuildAndUnpack("package-show", deb);
  ASSERT_FALSE(deb.empty());

  const CommandResult show = RunProgram(Argv("usr/games/obuk-capture", "--data usr/share/games/obuk"), root);
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, "\xE2\x96\xA0 Checking obuk.dat [X]\nWell that\xC2\xB4s all folks\n");
  // Without --data, outside a data folder, the packaged program plays the packaged data.
  const std::string elsewhere = MakeTempDir("package-elsewhere");
  const CommandResult packaged = RunProgram(Argv(root + "/usr/games/obuk-capture", "--max-seconds 6"), elsewhere);
  EXPECT_EQ(packaged.status, 3) << packaged.err;
  EXPECT_EQ(packaged.out, "\xE2\x96\xA0 Checking obuk.dat [X]\n");
  EXPECT_NE(packaged.err.find("; playing the installed data in " + root + "/usr/share/games/obuk\n"), std::string::npos)
      << packaged.err;

  EXPECT_EQ(LauncherFirstLine(root + "/usr/games/obuk", "/"), "\xE2\x96\xA0 Checking obuk.dat [X]\n");

  const std::string made = fs::path(root).parent_path() / "made";
  const CommandResult make = RunProgram({"usr/games/obuk-makedata", "--icons", made + "/icons", made + "/data"}, root);
  ASSERT_EQ(make.status, 0) << make.err;
  for (const char* file : {"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm"})
    EXPECT_TRUE(ReadFileBytes(made + "/data/" + file) == ReadFileBytes(root + "/usr/share/games/obuk/" + file)) << file;
  for (const std::string& file : SharedInstallFiles()) {
    if (file.rfind("icons/hicolor/", 0) != 0) continue;
    EXPECT_TRUE(ReadFileBytes(made + "/icons/" + file.substr(14)) == ReadFileBytes(root + "/usr/share/" + file)) << file;
  }
}

}  // namespace
