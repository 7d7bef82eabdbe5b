#pragma once
#include <string>
#include <vector>

// Where obuk-capture reads the show's data: the folder --data names; without one the
// current folder, and when that has no obuk.dat an installed data folder that has one.
struct DataFolderChoice {
  std::string folder;  // the folder to play from
  std::string note;    // a line for standard error when the choice needs saying, or empty
};

// `given`: the folder --data names, empty when none is given. `current`: the current
// folder. `installed`: the installed data folders, in the order they are tried.
DataFolderChoice ChooseDataFolder(const std::string& given, const std::string& current,
                                  const std::vector<std::string>& installed);

// The installed data folders of this program: the installation layouts' data folders,
// found from the folder the program really lies in (as the launcher finds its data), so
// that a package, a prefix of one's own or a moved installation all work.
std::vector<std::string> InstalledDataFolders();
