#pragma once
// XM fixtures for the music kit's tests and the module fuzz target's seeds.
#include <cstring>

#include "writers/XmWriter.h"

// An instrument "square": one sample of 64 frames of a square wave, looped over all of
// them (`loopType` 1 forward, 2 ping-pong).
inline XmInstrument SquareXmInstrument(uint8_t loopType) {
  XmInstrument instrument;
  instrument.name = "square";
  XmSample sample;
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int16_t>(i < 32 ? 6000 : -6000));
  sample.loopType = loopType;
  sample.loopLength = 64;
  instrument.samples.push_back(sample);
  return instrument;
}

// An XM whose envelope jumps (effect L) come on channels before and after they have an
// instrument. One pattern
// of eight rows at speed 6, two channels, one instrument with a sustained volume
// envelope:
//   channel 0: row 0 L08 alone; row 2 a note of instrument 1 with L04; row 4 L10 alone;
//   channel 1: row 1 a note of instrument 1 beside a tone portamento (which keeps the
//              channel without an instrument) with L02; row 3 instrument 5, which the
//              module lacks, with L03; row 6 L20 alone.
// It names FastTracker 2 as its tracker, for which libxmp copies that tracker's
// handling of L, and only then looks at the channel's instrument.
inline std::vector<uint8_t> EnvelopeJumpXm() {
  XmModule m;
  m.name = "envelope jumps";
  m.channels = 2;
  m.orders = {0};
  m.patterns.resize(1);
  m.patterns[0].Resize(8, m.channels);
  XmInstrument instrument = SquareXmInstrument(1);
  instrument.volumeEnvelope.points = {{0, 64}, {8, 32}, {16, 48}};
  instrument.volumeEnvelope.enabled = true;
  instrument.volumeEnvelope.sustain = true;
  instrument.panningEnvelope.points = {{0, 0}, {16, 64}};
  instrument.panningEnvelope.enabled = true;
  m.instruments.push_back(instrument);
  constexpr uint8_t L = 0x15;
  XmPattern& p = m.patterns[0];
  p.At(0, 0, m.channels) = XmCell{0, 0, 0, L, 0x08};
  p.At(2, 0, m.channels) = XmCell{49, 1, 0, L, 0x04};
  p.At(4, 0, m.channels) = XmCell{0, 0, 0, L, 0x10};
  p.At(1, 1, m.channels) = XmCell{49, 1, 0xF4, L, 0x02};  // volume column F4: tone portamento
  p.At(3, 1, m.channels) = XmCell{0, 5, 0, L, 0x03};
  p.At(6, 1, m.channels) = XmCell{0, 0, 0, L, 0x20};
  std::vector<uint8_t> bytes = WriteXm(m);
  std::memcpy(bytes.data() + 38, "FastTracker v2.00   ", 20);
  return bytes;
}
