#pragma once
#include <xmp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "music/Music.h"

// Puts a module's bytes into the player the way the kit plays them: recognised by its
// first bytes, an XM's sync values taken out (into `syncs`), loaded, and anything the
// player would not survive while playing made harmless. False with the reason in
// `error` (naming the module `fileName`) when the bytes are no module the player can
// take; nothing stays loaded then.
bool LoadModuleBytes(xmp_context context, std::vector<uint8_t>& bytes, const char* fileName,
                     std::vector<XmSyncPoint>& syncs, std::string& error);

// An envelope jump (XM's Lxx) read on a channel that has had no instrument yet makes
// libxmp look at the instrument before its first one, outside its instrument table. On
// such a channel the effect has nothing to act on, so until the channel has an
// instrument its envelope jumps are made empty effects in the loaded module, and they
// are put back as soon as it has one. A cell that brings its channel's first
// instrument keeps its jump: the instrument is taken before the effect.
struct HeldEnvelopeJump {
  xmp_event* event = nullptr;
  bool second = false;    // in the event's second effect (the volume column's) slot
  uint8_t param = 0;      // the jump's position, put back with it
  uint64_t channels = 0;  // the channels whose tracks hold the event
};

struct EnvelopeJumpGuard {
  std::vector<HeldEnvelopeJump> jumps;
  uint64_t withoutInstrument = 0;  // the channels the jumps are held for now
};

// Finds the loaded module's envelope jumps; right after xmp_start_player, before the
// first frame, when no channel has an instrument.
void StartEnvelopeJumpGuard(xmp_context context, EnvelopeJumpGuard& guard);

// xmp_play_frame, then the jumps put back on the channels that now have an instrument
// (or held again on any that lost it). The kit never moves the play position from
// outside, which would take every channel's instrument away before the next row.
int PlayGuardedFrame(xmp_context context, EnvelopeJumpGuard& guard);
