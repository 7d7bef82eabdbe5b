// A stand-in for ffmpeg.exe in the Windows tests: Debian has no Windows ffmpeg. It takes
// the pictures from its standard input and the sound from descriptor 3, as the capture
// hands them to ffmpeg, and keeps them as video.raw and audio.raw beside its output file
// (its last argument), which it writes too. With OBUK_STAND_IN=fail it reads a little,
// says why it stops on stderr and ends with status 1, as a failing encoder does.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

bool Copy(int from, const std::filesystem::path& to, long long limit) {
  FILE* out = _wfopen(to.c_str(), L"wb");
  if (!out) return false;
  char buffer[65536];
  long long total = 0;
  for (;;) {
    const int n = _read(from, buffer, sizeof buffer);
    if (n <= 0) break;
    std::fwrite(buffer, 1, static_cast<size_t>(n), out);
    total += n;
    if (limit >= 0 && total >= limit) break;
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  _setmode(0, _O_BINARY);
  _setmode(3, _O_BINARY);
  const std::filesystem::path output = argv[argc - 1];
  const std::filesystem::path folder = output.parent_path();
  const char* mode = std::getenv("OBUK_STAND_IN");
  const bool fail = mode && std::strcmp(mode, "fail") == 0;
  if (fail) {
    Copy(0, folder / "video.raw", 100000);
    std::fputs("stand-in: failing as asked\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);  // its pipes close with it
  }
  const long long limit = -1;
  bool audio = false;
  std::thread sound([&] { audio = Copy(3, folder / "audio.raw", limit); });
  const bool video = Copy(0, folder / "video.raw", limit);
  sound.join();
  FILE* out = _wfopen(output.c_str(), L"wb");
  if (!out || std::fputs("stand-in output\n", out) < 0 || std::fclose(out) != 0) return 1;
  return video && audio ? 0 : 1;
}
