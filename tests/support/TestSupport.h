#pragma once
#include <string>

// Helpers shared by the tests.

// A fresh empty folder under the build tree for one test's files, of its own process.
std::string MakeTempDir(const std::string& name);

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command in a folder and collects its output and exit status.
CommandResult RunCommand(const std::string& command, const std::string& dir = ".");
