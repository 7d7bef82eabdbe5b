// Feeds arbitrary bytes to the XM sync reader, which must never read or write
// outside the module's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/Music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<XmSyncPoint> syncs;
  ExtractXmSyncs(bytes, syncs);
  return 0;
}
