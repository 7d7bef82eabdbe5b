#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string MakeTempDir(const std::string& name) {
  // CTest runs the cases of one program as separate processes, side by side: the
  // process id keeps their folders apart.
  const auto dir = std::filesystem::path(OBUK_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

CommandResult RunCommand(const std::string& command, const std::string& dir) {
  CommandResult result;
  const std::string errFile = std::filesystem::path(OBUK_BINARY_DIR) / ("test-tmp/stderr-" + std::to_string(::getpid()));
  const std::string full = "cd '" + dir + "' && " + command + " 2>'" + errFile + "'";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(errFile, std::ios::binary);
  std::stringstream ss;
  ss << err.rdbuf();
  result.err = ss.str();
  std::filesystem::remove(errFile);
  return result;
}
