// Feeds arbitrary bytes to the music kit's module loading and then to the player for a
// few seconds of music, as the kit plays a module: the XM sync reader must never read
// or write outside the module's bytes, and no module may crash the player. The seeds
// are one module of each format the kit plays.
#include <xmp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/support/XmFixtures.h"
#include "../tests/support/TinyModules.h"
#include "FuzzSupport.h"
#include "music/ModuleLoad.h"
#include "music/Music.h"
#include "writers/XmWriter.h"

namespace {

// An XM with an enveloped instrument, a ping-pong loop and a few effects of each kind.
std::vector<uint8_t> SeedXm() {
  XmModule m;
  m.name = "seed";
  m.channels = 4;
  m.orders = {0, 1, 0};
  m.patterns.resize(2);
  for (XmPattern& p : m.patterns) p.Resize(16, m.channels);
  XmInstrument instrument = SquareXmInstrument(2);
  instrument.volumeEnvelope.points = {{0, 64}, {8, 32}, {16, 48}};
  instrument.volumeEnvelope.enabled = true;
  instrument.volumeEnvelope.sustain = true;
  instrument.fadeout = 512;
  m.instruments.push_back(instrument);
  m.patterns[0].At(0, 0, m.channels) = XmCell{49, 1, 0x40, 0x0A, 0x0F};      // volume slide
  m.patterns[0].At(2, 1, m.channels) = XmCell{61, 1, 0, 0x03, 0x20};         // portamento
  m.patterns[0].At(4, 2, m.channels) = XmCell{0, 0, 0, XmEffectSync, 9};     // a sync value
  m.patterns[0].At(6, 3, m.channels) = XmCell{XmKeyOff, 0, 0, 0x0E, 0x91};   // retrigger
  m.patterns[1].At(0, 0, m.channels) = XmCell{37, 1, 0, 0x0F, 0x03};         // speed 3
  m.patterns[1].At(8, 1, m.channels) = XmCell{73, 1, 0x90, 0x0B, 0x00};      // position jump
  return WriteXm(m);
}

// Frames of music played for each input: about six seconds at 125 BPM; a low rate
// keeps the mixing cheap, and the player's effects work per frame whatever the rate.
constexpr int32_t PlayFrames = 300;
constexpr int32_t PlayRate = 8000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteFuzzSeed("xm", SeedXm());
  WriteFuzzSeed("xm-envelope-jumps", EnvelopeJumpXm());
  WriteFuzzSeed("mod", TinyMod());
  WriteFuzzSeed("mod-cut-short", TinyModCutShort());
  WriteFuzzSeed("mod-song-only", TinyModSongOnly());
  WriteFuzzSeed("s3m", TinyS3m());
  WriteFuzzSeed("it", TinyIt());
  WriteFuzzSeed("it-ping-pong-sustain", TinyItSustained(0xA0, 32, 64));
  WriteFuzzSeed("it-loop-and-delay", TinyItLoopAndDelay());
  WriteFuzzSeed("it-new-note-actions", TinyItNewNoteActions());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A context of its own for each input, so that a fault shows with the input that made it.
  const xmp_context context = xmp_create_context();
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<XmSyncPoint> syncs;
  std::string error;
  if (!LoadModuleBytes(context, bytes, "fuzz", syncs, error)) {
    xmp_free_context(context);
    return 0;
  }
  if (xmp_start_player(context, PlayRate, 0) == 0) {
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    EnvelopeJumpGuard guard;
    StartEnvelopeJumpGuard(context, guard);
    for (int32_t i = 0; i < PlayFrames; ++i) {
      if (PlayGuardedFrame(context, guard) != 0) break;
      xmp_frame_info info;
      xmp_get_frame_info(context, &info);
      if (info.loop_count > 0) break;
    }
    xmp_end_player(context);
  }
  xmp_release_module(context);
  xmp_free_context(context);
  return 0;
}
