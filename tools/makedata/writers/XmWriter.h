#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes FastTracker 2 Extended Modules (XM 1.04) with packed patterns and
// delta-encoded 8- or 16-bit samples.

constexpr uint8_t XmKeyOff = 97;
constexpr uint8_t XmEffectSync = 32;  // effect W: the show's sync value

struct XmCell {
  uint8_t note = 0;        // 0 none, 1..96 (1 = C-0), 97 key off
  uint8_t instrument = 0;  // 0 none, 1..128
  uint8_t volume = 0;      // volume column: 0 none, 0x10..0x50 set volume 0..64, ...
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct XmPattern {
  uint16_t rows = 64;
  std::vector<XmCell> cells;  // rows x channels, row after row

  // Cell of a row and channel (the pattern must have been sized with Resize).
  XmCell& At(int32_t row, int32_t channel, int32_t channels) { return cells[static_cast<size_t>(row * channels + channel)]; }
  void Resize(uint16_t rowCount, int32_t channels) {
    rows = rowCount;
    cells.assign(static_cast<size_t>(rowCount) * static_cast<size_t>(channels), XmCell{});
  }
};

struct XmEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value 0..64), at most 12
  bool enabled = false;
  bool sustain = false;
  uint8_t sustainPoint = 0;
  bool loop = false;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
};

struct XmSample {
  std::string name;
  std::vector<int16_t> data;  // sample values; written as 16-bit unless eightBit
  bool eightBit = false;      // write data >> 8 as 8-bit samples
  uint8_t loopType = 0;       // 0 none, 1 forward, 2 ping-pong
  uint32_t loopStart = 0;     // in samples
  uint32_t loopLength = 0;    // in samples
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name;
  std::vector<XmSample> samples;
  uint8_t noteSample[96] = {};  // sample index for each note
  XmEnvelope volumeEnvelope;
  XmEnvelope panningEnvelope;
  uint16_t fadeout = 0;
};

struct XmModule {
  std::string name;
  uint16_t channels = 8;  // even, 2..32
  uint16_t restart = 0;
  uint16_t speed = 6;     // ticks per row
  uint16_t bpm = 125;
  bool linearFrequencies = true;
  std::vector<uint8_t> orders;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

std::vector<uint8_t> WriteXm(const XmModule& module);
