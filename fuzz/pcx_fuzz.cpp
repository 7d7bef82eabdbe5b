// Feeds arbitrary PCX files to the decoder, which must never write past its
// destination's capacity nor read outside its entry.
// Input: two bytes of capacity in pixels (low first), then the file.
#include "FuzzSupport.h"
#include "assets/Pcx.h"
#include "writers/PcxWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const struct {
    const char* name;
    int32_t width, height;
  } seeds[] = {{"1x1", 1, 1}, {"odd", 7, 5}, {"wide", 130, 3}};
  for (const auto& s : seeds) {
    std::vector<uint32_t> colours;
    for (int32_t i = 0; i < s.width * s.height; ++i) colours.push_back(static_cast<uint32_t>(i * 0x3F1D07) & 0xFFFFFF);
    std::vector<uint8_t> input = {static_cast<uint8_t>(s.width * s.height), 0};
    const std::vector<uint8_t> file = WritePcx24(s.width, s.height, colours);
    input.insert(input.end(), file.begin(), file.end());
    WriteFuzzSeed(s.name, input);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = data[0] | static_cast<size_t>(data[1]) << 8;
  // The entry is followed by another one, which the decoder must not read.
  if (!UseFuzzArchive({{"p.pcx", std::vector<uint8_t>(data + 2, data + size)}, {"next", {0xC5, 0x00}}})) std::abort();
  // Exactly the capacity, so that the sanitizer sees any write past it.
  std::vector<uint16_t> pixels(capacity);
  LoadPcx("p.pcx", pixels.data(), capacity);
  return 0;
}
