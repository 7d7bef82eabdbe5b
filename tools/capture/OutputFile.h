#pragma once
#include <string>

// A file the capture writes (the WAV, the video) without harm to what is there: it is
// written under a temporary name beside its target and renamed into place only when it
// is complete, so a failed or cut capture leaves the target as it was. The program
// removes only the temporary file it made itself.

struct OutputFile {
  std::string target;  // the absolute path the user named, its folder's links resolved
  std::string temp;    // the temporary file beside it, once made
  int fd = -1;         // open on `temp` for writing, until handed over or closed
  unsigned mode = 0;   // the permission bits the finished file gets
};

// Takes a path as the user gave it (relative to the current folder). The target must be
// an existing regular file, or a new name in an existing folder; false with a reason in
// `error` otherwise (a device, a pipe, a folder, a name that cannot be reached). A
// symbolic link is refused too: the finished file would take the link's place, and
// writing through it would put the file in a folder the user may not have meant.
bool CheckOutputPath(const std::string& path, OutputFile& file, std::string& error);

// Makes the temporary file beside the target and opens it; false with errno set.
bool CreateOutputTemp(OutputFile& file);

// The same for a new file at `target`, in a folder the capture made itself (a picture),
// with the permissions the mask gives; the file is left closed for a writer that opens
// it by name.
bool CreateNamedOutputTemp(const std::string& target, OutputFile& file);

// Puts the finished temporary file in the target's place. False with errno set (the
// temporary file is then removed).
bool CommitOutput(OutputFile& file);

// Removes the temporary file, if it was made, and forgets it.
void DiscardOutput(OutputFile& file);
