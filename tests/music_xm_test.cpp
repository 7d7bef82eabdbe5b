#include <gtest/gtest.h>
#include <xmp.h>

#include "music/Music.h"
#include "support/TestSupport.h"
#include "writers/XmWriter.h"

namespace {

TEST(MusicXm, SyncEffectsAreReadAndBlanked) {
  std::vector<uint8_t> bytes =
      WriteXm(ToneModule(6, 125, 16, {{0, 0, 1, 49}, {0, 4, 3, 0}, {1, 15, 0, 255}, {1, 15, 2, 7}}, 2));
  std::vector<XmSyncPoint> syncs;
  ASSERT_TRUE(ExtractXmSyncs(bytes, syncs));
  ASSERT_EQ(syncs.size(), 4u);
  const XmSyncPoint expected[] = {{0, 0, 1, 49}, {0, 4, 3, 0}, {1, 15, 0, 255}, {1, 15, 2, 7}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(syncs[i].pattern, expected[i].pattern) << i;
    EXPECT_EQ(syncs[i].row, expected[i].row) << i;
    EXPECT_EQ(syncs[i].channel, expected[i].channel) << i;
    EXPECT_EQ(syncs[i].value, expected[i].value) << i;
  }
  // Blanked: a second pass finds nothing, and the player still loads the module.
  std::vector<XmSyncPoint> again;
  ASSERT_TRUE(ExtractXmSyncs(bytes, again));
  EXPECT_TRUE(again.empty());
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_free_context(ctx);
}

TEST(MusicXm, DamagedModulesAreRefusedOrCutWithoutReadingOutside) {
  const std::vector<uint8_t> good = WriteXm(ToneModule(6, 125, 16, {{1, 3, 0, 9}}, 2));
  std::vector<XmSyncPoint> syncs;
  std::vector<uint8_t> notXm(good.begin(), good.end());
  notXm[0] = 'X';
  EXPECT_FALSE(ExtractXmSyncs(notXm, syncs));
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 40);
  EXPECT_FALSE(ExtractXmSyncs(tiny, syncs));
  // Every cut of the file is either refused or read up to the cut.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    ExtractXmSyncs(part, syncs);
    EXPECT_LE(syncs.size(), 1u);
  }
}

}  // namespace
