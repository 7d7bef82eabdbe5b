#include "support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string MakeTempDir(const std::string& name) {
  const auto dir = std::filesystem::path(OBUK_BINARY_DIR) / "test-tmp" / name;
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
