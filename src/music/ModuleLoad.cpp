#include "music/ModuleLoad.h"

#include <algorithm>
#include <cstring>

#include "music/ModuleBytes.h"

namespace {

// "an XM", "a MOD", ...
const char* FormatName(ModuleFormat format) {
  switch (format) {
    case ModuleFormat::Xm: return "an XM";
    case ModuleFormat::Mod: return "a MOD";
    case ModuleFormat::S3m: return "an S3M";
    case ModuleFormat::It: return "an IT";
    case ModuleFormat::None: break;
  }
  return "";
}

// A sample whose data the loader left out (it would start past the end of a file cut
// short, it lies in a file of its own as a ProTracker song keeps its samples, or it is
// absurdly long) comes without data but keeps its loop. The mixer plays
// such a sample as silence, but the player's invert-loop effect (ProTracker's EFx)
// flips the bytes of a looped sample's data in place and would write through the
// missing data. Without its loop the sample is the same silence and nothing writes.
void DropLoopsWithoutData(xmp_context context) {
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  if (!info.mod || !info.mod->xxs) return;
  for (int32_t i = 0; i < info.mod->smp; ++i) {
    xmp_sample& sample = info.mod->xxs[i];
    if (!sample.data) sample.flg &= ~(XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR | XMP_SAMPLE_LOOP_REVERSE |
                                      XMP_SAMPLE_LOOP_FULL | XMP_SAMPLE_SLOOP | XMP_SAMPLE_SLOOP_BIDIR);
  }
}

// libxmp plays an IT sample's sustain loop with the loop points of a copy of the sample
// but reads the sample's own data. A ping-pong loop is played unrolled, as far again
// past its end as it is long, and the sample's own data holds that only for its own
// ping-pong loop: a ping-pong sustain loop that ends near the sample's end is read past
// the data. Such a sample keeps its normal loop and loses the sustain loop. libxmp keeps
// the sustain loop's points to itself, so they are read from the module's sample
// headers, as its loader reads them.
void DropSustainLoopsPastTheData(xmp_context context, const std::vector<uint8_t>& bytes) {
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  if (!info.mod || !info.mod->xxs || bytes.size() < 0xC0) return;
  constexpr uint8_t PingPongSustain = 0x80;
  const size_t pointers = 0xC0 + ReadU16(bytes, 0x20) + 4 * static_cast<size_t>(ReadU16(bytes, 0x22));
  const int32_t headers = static_cast<int32_t>(ReadU16(bytes, 0x24));
  for (int32_t i = 0; i < info.mod->smp; ++i) {
    xmp_sample& sample = info.mod->xxs[i];
    if (!(sample.flg & XMP_SAMPLE_SLOOP)) continue;
    bool fits = false;
    const size_t pointerAt = pointers + 4 * static_cast<size_t>(i);
    if (i < headers && pointerAt + 4 <= bytes.size()) {
      const size_t header = ReadU32(bytes, pointerAt);
      if (header <= bytes.size() && bytes.size() - header >= 0x48) {
        // The loop points as the loader keeps them: a start below 0 is 0, an end past
        // the sample is its end, and a loop of no length is none.
        const int64_t length = sample.len;
        const int64_t begin = std::max<int64_t>(static_cast<int32_t>(ReadU32(bytes, header + 0x40)), 0);
        const int64_t end = std::min<int64_t>(static_cast<int32_t>(ReadU32(bytes, header + 0x44)), length);
        int64_t unrolled = 0;  // what the sample's data holds past its end for its own ping-pong loop
        if (sample.flg & XMP_SAMPLE_LOOP_BIDIR) {
          unrolled = std::max<int64_t>((sample.lpe - sample.lps) - (length - sample.lpe), 0);
        }
        fits = begin >= length || begin >= end || !(bytes[header + 0x12] & PingPongSustain) ||
               end + (end - begin) <= length + unrolled;
      }
    }
    if (!fits) sample.flg &= ~(XMP_SAMPLE_SLOOP | XMP_SAMPLE_SLOOP_BIDIR);
  }
}

// libxmp jumps back to a pattern loop's start by putting the row before it, which the
// end of the row then passes; but an IT row delay (SEx) on the loop's last row holds the
// row, and for a loop from the first row the player then reads row -1, before the
// pattern's events. Such a row keeps its loop and loses its delay, which libxmp would
// have played on the wrong row anyway.
void DropRowDelaysBesideLoopEnds(xmp_context context) {
  constexpr uint8_t Extended = 0x0E, RowDelay = 0x88;
  const auto endsLoop = [](uint8_t effect, uint8_t param) {
    return effect == Extended && (param >> 4) == 6 && (param & 0x0F) != 0;
  };
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  if (!info.mod || !info.mod->xxp || !info.mod->xxt) return;
  const xmp_module& mod = *info.mod;
  // The event of a channel on a row, or none where its track is shorter.
  const auto eventAt = [&](const xmp_pattern& pattern, int32_t channel, int32_t row) -> xmp_event* {
    const int32_t t = pattern.index[channel];
    if (t < 0 || t >= mod.trk || !mod.xxt[t] || row >= mod.xxt[t]->rows) return nullptr;
    xmp_event* const events = mod.xxt[t]->event;  // the track's rows follow it in one allocation
    return &events[row];
  };
  for (int32_t p = 0; p < mod.pat; ++p) {
    if (!mod.xxp[p]) continue;
    const xmp_pattern& pattern = *mod.xxp[p];
    for (int32_t row = 0; row < pattern.rows; ++row) {
      bool loopEnds = false;
      for (int32_t c = 0; c < mod.chn && !loopEnds; ++c) {
        const xmp_event* e = eventAt(pattern, c, row);
        loopEnds = e && (endsLoop(e->fxt, e->fxp) || endsLoop(e->f2t, e->f2p));
      }
      if (!loopEnds) continue;
      for (int32_t c = 0; c < mod.chn; ++c) {
        xmp_event* e = eventAt(pattern, c, row);
        if (e && e->fxt == RowDelay) e->fxt = e->fxp = 0;
        if (e && e->f2t == RowDelay) e->f2t = e->f2p = 0;
      }
    }
  }
}

// An IT module without instruments (sample mode) has no new note actions, and libxmp
// gives its channels no spare ones to move a continuing note to; but the effects that
// set a channel's new note action (S74 continue, S75 note off, S76 fade) still take
// effect, and the next note then looks for a spare channel past the end of libxmp's
// channel table. In sample mode those three effects are dropped; Impulse Tracker plays
// them only with instruments.
void DropNewNoteActionsWithoutInstruments(xmp_context context, const std::vector<uint8_t>& bytes) {
  constexpr uint16_t UsesInstruments = 0x04;
  constexpr uint8_t InstrumentFunction = 0x83;  // libxmp's number for S7x, x kept as the parameter
  if (bytes.size() < 0x2E || (ReadU16(bytes, 0x2C) & UsesInstruments)) return;
  const auto setsNewNoteAction = [](uint8_t effect, uint8_t param) {
    return effect == InstrumentFunction && param >= 4 && param <= 6;
  };
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  if (!info.mod || !info.mod->xxt) return;
  for (int32_t t = 0; t < info.mod->trk; ++t) {
    xmp_track* const track = info.mod->xxt[t];
    if (!track) continue;
    for (int32_t row = 0; row < track->rows; ++row) {
      xmp_event& e = track->event[row];  // the track's rows follow it in one allocation
      if (setsNewNoteAction(e.fxt, e.fxp)) e.fxt = e.fxp = 0;
      if (setsNewNoteAction(e.f2t, e.f2p)) e.f2t = e.f2p = 0;
    }
  }
}

// libxmp reads some ninety formats and takes a module for the first one whose test it
// passes, which need not be the format the kit recognised: bytes with an S3M tag can
// also pass the test of an exotic Amiga format, whose loader and effects are far less
// tried. Only the loaders of the four formats the kit plays may read a module.
//
// Until it finds its loader, libxmp runs the tests of all the loaders before it on the
// bytes, and those of the MED ("MMD0" to "MMD3") and Epic MegaGames PSM ("PSM ") formats
// take a title length from the file unchecked: a negative one writes before a buffer on
// the stack. A MOD or S3M starts with its title, which could begin so; such bytes never
// reach the player.
bool PlayerReadsItAs(const std::vector<uint8_t>& bytes, ModuleFormat format) {
  const auto startsWith = [&](const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
  };
  if (startsWith("MMD", 3) || startsWith("PSM ", 4)) return false;
  xmp_test_info test;
  if (xmp_test_module_from_memory(bytes.data(), static_cast<long>(bytes.size()), &test) != 0) return false;
  const std::string loader = test.type;
  switch (format) {
    case ModuleFormat::Xm: return loader == "Fast Tracker II";
    case ModuleFormat::Mod: return loader == "Amiga Protracker/Compatible" || loader == "Startrekker";
    case ModuleFormat::S3m: return loader == "Scream Tracker 3";
    case ModuleFormat::It: return loader == "Impulse Tracker";
    case ModuleFormat::None: break;
  }
  return false;
}

}  // namespace

bool LoadModuleBytes(xmp_context context, std::vector<uint8_t>& bytes, const char* fileName,
                     std::vector<XmSyncPoint>& syncs, std::string& error) {
  syncs.clear();
  const ModuleFormat format = RecogniseModule(bytes);
  if (format == ModuleFormat::None) {
    error = std::string("'") + fileName + "' is not an XM, MOD, S3M or IT module";
    return false;
  }
  // Only XM modules carry sync values; libxmp would take effect W for another effect.
  if (format == ModuleFormat::Xm && !ExtractXmSyncs(bytes, syncs)) {
    error = std::string("'") + fileName + "' is not an XM module";
    return false;
  }
  if (!PlayerReadsItAs(bytes, format) ||
      xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    error = std::string("'") + fileName + "' is not " + FormatName(format) + " module the player can read";
    return false;
  }
  DropLoopsWithoutData(context);
  if (format == ModuleFormat::It) {
    DropSustainLoopsPastTheData(context, bytes);
    DropRowDelaysBesideLoopEnds(context);
    DropNewNoteActionsWithoutInstruments(context, bytes);
  }
  return true;
}

namespace {

constexpr uint8_t EnvelopeJumpEffect = 0x15;  // libxmp's number for XM's L
constexpr uint8_t TonePortamento = 0x03, TonePortamentoAndSlide = 0x05, PeriodPortamento = 0x7A;

bool IsTonePortamento(uint8_t effect) {
  return effect == TonePortamento || effect == TonePortamentoAndSlide || effect == PeriodPortamento;
}

// Whether the cell gives its channel an instrument before its effects act: a valid
// instrument number (one with samples), not beside a tone portamento (which keeps the
// channel's old instrument) nor on a fade note (which ignores the number).
bool BringsInstrument(const xmp_module& mod, const xmp_event& e) {
  if (e.ins == 0 || e.ins > mod.ins || mod.xxi[e.ins - 1].nsm <= 0) return false;
  return e.note != XMP_KEY_FADE && !IsTonePortamento(e.fxt) && !IsTonePortamento(e.f2t);
}

// Channels whose instrument is none (or none the module has).
uint64_t ChannelsWithoutInstrument(xmp_context context, const xmp_module& mod) {
  xmp_frame_info info;
  xmp_get_frame_info(context, &info);
  uint64_t channels = 0;
  for (int32_t c = 0; c < mod.chn && c < XMP_MAX_CHANNELS; ++c) {
    if (info.channel_info[c].instrument >= mod.ins) channels |= uint64_t{1} << c;
  }
  return channels;
}

void ApplyHeldJumps(EnvelopeJumpGuard& guard, uint64_t withoutInstrument) {
  guard.withoutInstrument = withoutInstrument;
  for (const HeldEnvelopeJump& jump : guard.jumps) {
    const bool held = (jump.channels & withoutInstrument) != 0;
    uint8_t& effect = jump.second ? jump.event->f2t : jump.event->fxt;
    uint8_t& param = jump.second ? jump.event->f2p : jump.event->fxp;
    effect = held ? 0 : EnvelopeJumpEffect;
    param = held ? 0 : jump.param;
  }
}

}  // namespace

void StartEnvelopeJumpGuard(xmp_context context, EnvelopeJumpGuard& guard) {
  guard = EnvelopeJumpGuard{};
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  if (!info.mod || !info.mod->xxp || !info.mod->xxt) return;
  const xmp_module& mod = *info.mod;
  // Which channels use each track (a track may serve more than one).
  std::vector<uint64_t> trackChannels(static_cast<size_t>(std::max(mod.trk, 0)), 0);
  for (int32_t p = 0; p < mod.pat; ++p) {
    if (!mod.xxp[p]) continue;
    for (int32_t c = 0; c < mod.chn && c < XMP_MAX_CHANNELS; ++c) {
      const int32_t t = mod.xxp[p]->index[c];
      if (t >= 0 && t < mod.trk) trackChannels[static_cast<size_t>(t)] |= uint64_t{1} << c;
    }
  }
  for (int32_t t = 0; t < mod.trk; ++t) {
    xmp_track* track = mod.xxt[t];
    if (!track || trackChannels[static_cast<size_t>(t)] == 0) continue;
    xmp_event* const events = track->event;  // the track's rows follow it in one allocation
    for (int32_t r = 0; r < track->rows; ++r) {
      xmp_event& e = events[r];
      if (BringsInstrument(mod, e)) continue;
      for (const bool second : {false, true}) {
        if ((second ? e.f2t : e.fxt) == EnvelopeJumpEffect) {
          guard.jumps.push_back({&e, second, second ? e.f2p : e.fxp, trackChannels[static_cast<size_t>(t)]});
        }
      }
    }
  }
  if (!guard.jumps.empty()) ApplyHeldJumps(guard, ChannelsWithoutInstrument(context, mod));
}

int PlayGuardedFrame(xmp_context context, EnvelopeJumpGuard& guard) {
  const int played = xmp_play_frame(context);
  if (guard.jumps.empty()) return played;
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  const uint64_t withoutInstrument = ChannelsWithoutInstrument(context, *info.mod);
  if (withoutInstrument != guard.withoutInstrument) ApplyHeldJumps(guard, withoutInstrument);
  return played;
}
