#include <cstdio>
#include <string>
#include <vector>

#include "content/Content.h"
#include "writers/ArchiveWriter.h"

// obuk-makedata DIR: writes the archive and the three modules into DIR.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: obuk-makedata DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<ArchiveFile> files;
  AddPictures(files);
  AddFonts(files);
  AddRelief(files);
  AddModels(files);
  AddPaths(files);
  const bool ok = WriteFileBytes(dir + "/obuk.dat", GzipBytes(BuildArchiveContent(files))) &&
                  WriteFileBytes(dir + "/tsss.xm", ComposeTitleModule()) &&
                  WriteFileBytes(dir + "/gosub2.xm", ComposeTunnelModule()) &&
                  WriteFileBytes(dir + "/greet.xm", ComposeGreetingsModule());
  if (!ok) {
    std::fprintf(stderr, "obuk-makedata: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
