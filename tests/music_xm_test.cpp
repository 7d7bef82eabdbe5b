#include <gtest/gtest.h>
#include <xmp.h>

#include <string>
#include <utility>

#include "music/ModuleLoad.h"
#include "music/Music.h"
#include "support/XmFixtures.h"
#include "support/TestSupport.h"
#include "support/TinyModules.h"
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

// libxmp would read the instrument before its first one for an envelope jump on a
// channel that has none: such jumps are held (empty effects) until the channel has
// an instrument, the one in the cell that brings the first instrument is kept.
TEST(MusicXm, EnvelopeJumpsWaitForTheirChannelsFirstInstrument) {
  std::vector<uint8_t> bytes = EnvelopeJumpXm();
  xmp_context ctx = xmp_create_context();
  std::vector<XmSyncPoint> syncs;
  std::string error;
  ASSERT_TRUE(LoadModuleBytes(ctx, bytes, "jumps.xm", syncs, error)) << error;
  ASSERT_EQ(xmp_start_player(ctx, 8000, 0), 0);
  EnvelopeJumpGuard guard;
  StartEnvelopeJumpGuard(ctx, guard);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  // The effect of a row of a channel, as the player will read it.
  const auto effect = [&](int32_t channel, int32_t row) {
    const xmp_event& e = info.mod->xxt[info.mod->xxp[0]->index[channel]]->event[row];
    return std::pair<int, int>(e.fxt, e.fxp);
  };
  using E = std::pair<int, int>;
  const E held{0, 0};
  const auto expectChannel1Held = [&] {
    EXPECT_EQ(effect(1, 1), held);
    EXPECT_EQ(effect(1, 3), held);
    EXPECT_EQ(effect(1, 6), held);
  };
  EXPECT_EQ(effect(0, 0), held);
  EXPECT_EQ(effect(0, 2), E(0x15, 0x04));
  EXPECT_EQ(effect(0, 4), held);
  expectChannel1Held();
  EXPECT_EQ(info.mod->xxt[info.mod->xxp[0]->index[1]]->event[1].f2t, 0x03);  // the portamento stays

  // Once row 2 is read, channel 0 has its instrument and its jumps are back.
  xmp_frame_info frame;
  do {
    ASSERT_EQ(PlayGuardedFrame(ctx, guard), 0);
    xmp_get_frame_info(ctx, &frame);
  } while (frame.row < 2);
  EXPECT_EQ(effect(0, 0), E(0x15, 0x08));
  EXPECT_EQ(effect(0, 4), E(0x15, 0x10));
  expectChannel1Held();
  while (frame.loop_count == 0) {
    ASSERT_EQ(PlayGuardedFrame(ctx, guard), 0);
    xmp_get_frame_info(ctx, &frame);
  }
  expectChannel1Held();  // channel 1 never has an instrument
  EXPECT_EQ(effect(0, 2), E(0x15, 0x04));
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

// A module loaded as the kit loads it; nothing if the kit refuses it.
struct LoadedModule {
  xmp_context context = xmp_create_context();
  const xmp_module* mod = nullptr;
  explicit LoadedModule(std::vector<uint8_t> bytes) {
    std::vector<XmSyncPoint> syncs;
    std::string error;
    if (!LoadModuleBytes(context, bytes, "test", syncs, error)) return;
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    mod = info.mod;
  }
  ~LoadedModule() {
    if (mod) xmp_release_module(context);
    xmp_free_context(context);
  }
  const xmp_event& Event(int32_t pattern, int32_t channel, int32_t row) const {
    return mod->xxt[mod->xxp[pattern]->index[channel]]->event[row];
  }
};

// libxmp plays a sustain loop from the sample's own data, a ping-pong one unrolled to
// twice its length: where that passes the data (64 frames, more with the sample's own
// ping-pong loop from 0 to 64 unrolled), the sample loses its sustain loop.
TEST(MusicLoad, PingPongSustainLoopsThatWouldPassTheDataAreDropped) {
  struct Case {
    uint8_t flags;
    uint32_t begin, end;
    bool kept;
  };
  const Case cases[] = {
      {0xA0, 32, 64, false},   // ping-pong to the end: read to 96
      {0xA0, 32, 1000, false}, // the end past the sample is the sample's end
      {0xA0, 8, 24, true},     // read to 40
      {0xA0, 0, 32, true},     // read to exactly 64
      {0xA0, 0, 33, false},    // one frame more
      {0x20, 32, 64, true},    // a forward sustain loop stays within the loop
      {0xE0, 32, 64, true},    // the sample's own ping-pong loop holds 64 more
      {0xA0, 70, 90, true},    // starts past the sample: no sustain loop is played
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.flags) << std::dec << " " << c.begin << ".." << c.end);
    const LoadedModule m(TinyItSustained(c.flags, c.begin, c.end));
    ASSERT_NE(m.mod, nullptr);
    ASSERT_EQ(m.mod->smp, 1);
    EXPECT_EQ((m.mod->xxs[0].flg & XMP_SAMPLE_SLOOP) != 0, c.kept);
    EXPECT_NE(m.mod->xxs[0].flg & XMP_SAMPLE_LOOP, 0);  // the normal loop stays
  }
}

// An IT row delay on the row that ends a loop from row 0 would make libxmp read row -1.
TEST(MusicLoad, RowDelaysOnTheRowThatEndsALoopAreDropped) {
  const LoadedModule m(TinyItLoopAndDelay());
  ASSERT_NE(m.mod, nullptr);
  for (int32_t pattern = 0; pattern < 2; ++pattern) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(m.Event(pattern, 0, 2).fxt, 0);  // SE2 beside the loop's end: gone
    EXPECT_EQ(m.Event(pattern, 1, 2).fxt, 0x0E);  // the loop stays
    EXPECT_EQ(m.Event(pattern, 1, 2).fxp, 0x61);
    EXPECT_EQ(m.Event(pattern, 0, 1).fxt, 0x88);  // SE1 alone stays
    EXPECT_EQ(m.Event(pattern, 0, 1).fxp, 1);
  }
}

// Without instruments an IT has no new note actions: the effects that set one are
// dropped (libxmp would look past its channel table for a channel to continue the old
// note in), the other instrument functions stay, and the module plays to its end.
TEST(MusicLoad, NewNoteActionsWithoutInstrumentsAreDropped) {
  LoadedModule m(TinyItNewNoteActions());
  ASSERT_NE(m.mod, nullptr);
  struct Case {
    int32_t row;
    uint8_t fxt, fxp;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0x83, 3}, {4, 0x83, 1}, {5, 0x83, 7}};
  for (int32_t pattern = 0; pattern < 2; ++pattern) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "pattern " << pattern << " row " << c.row);
      EXPECT_EQ(m.Event(pattern, 0, c.row).fxt, c.fxt);
      EXPECT_EQ(m.Event(pattern, 0, c.row).fxp, c.fxp);
      EXPECT_EQ(m.Event(pattern, 0, c.row).note, 61);  // every row keeps its note (C-5, as libxmp counts)
    }
  }
  ASSERT_EQ(xmp_start_player(m.context, 8000, 0), 0);
  int32_t frames = 0;
  while (xmp_play_frame(m.context) == 0 && frames < 2000) ++frames;
  xmp_end_player(m.context);
  EXPECT_GT(frames, 12);
}

}  // namespace
