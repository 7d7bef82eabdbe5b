#pragma once
// Tiny MOD, S3M and IT modules written byte by byte, for the music kit's tests and the
// module fuzz target's seeds. Each plays two patterns in order, each a note on row 0 and
// a pattern break on row 3 (four rows of 0.12 s at speed 6 and 125 BPM), so the song
// position goes 0, 1, 0, ... every 0.48 s. S3M and IT carry a W effect on row 1, which
// in those formats is no sync value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tiny_modules {

// Little files written byte by byte.
struct Bytes {
  std::vector<uint8_t> b;
  explicit Bytes(size_t size) : b(size, 0) {}
  void Text(size_t at, const char* text) { std::memcpy(b.data() + at, text, std::strlen(text)); }
  void U16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    U16(at, v & 0xFFFF);
    U16(at + 2, v >> 16);
  }
  void Append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// 64 samples of a square wave, signed or offset by 128.
inline std::vector<uint8_t> Square(bool offset) {
  std::vector<uint8_t> s;
  for (int i = 0; i < 64; ++i) s.push_back(static_cast<uint8_t>((i < 32 ? 60 : -60) + (offset ? 128 : 0)));
  return s;
}

inline std::vector<uint8_t> TinyMod() {
  Bytes m(1084);
  m.Text(0, "tiny mod");
  // Sample 1: 32 words, volume 64, looped whole (lengths are big-endian words).
  m.b[20 + 22] = 0;
  m.b[20 + 23] = 32;
  m.b[20 + 25] = 64;
  m.b[20 + 29] = 32;
  m.b[950] = 2;  // song length
  m.b[952] = 0;
  m.b[953] = 1;
  m.Text(1080, "M.K.");
  for (int pattern = 0; pattern < 2; ++pattern) {
    std::vector<uint8_t> cells(64 * 4 * 4, 0);
    // Row 0, channel 0: sample 1 at period 428; row 3, channel 1: D00.
    cells[0] = 0x01;
    cells[1] = 0xAC;
    cells[2] = 0x10;
    cells[3 * 16 + 4 + 2] = 0x0D;
    m.Append(cells);
  }
  m.Append(Square(false));
  return m.b;
}

// Two MODs whose looped sample has no data, played with the invert-loop effect (EFF: a
// byte of the loop flipped every tick). This one has a second sample whose data should
// follow the first one's but is cut off with the end of the file, and a tag that names
// ProTracker for sure; channel 2 plays that sample.
inline std::vector<uint8_t> TinyModCutShort() {
  Bytes m(0);
  m.b = TinyMod();
  m.Text(1080, "M!K!");
  m.b[20 + 30 + 23] = 32;  // sample 2: 32 words, volume 64, looped whole
  m.b[20 + 30 + 25] = 64;
  m.b[20 + 30 + 29] = 32;
  for (size_t pattern = 0; pattern < 2; ++pattern) {
    uint8_t* cells = m.b.data() + 1084 + pattern * 1024;
    for (size_t row = 0; row < 3; ++row) {
      uint8_t* cell = cells + row * 16 + 8;
      if (row == 0) {
        cell[0] = 0x01;  // period 428 with sample 2
        cell[1] = 0xAC;
        cell[2] = 0x20;
      }
      cell[2] |= 0x0E;
      cell[3] = 0xFF;
    }
  }
  return m.b;
}

// This one is a ProTracker song file, header and patterns only, whose samples would be
// files of their own: all silence, with EFF beside the notes in channel 0.
inline std::vector<uint8_t> TinyModSongOnly() {
  std::vector<uint8_t> m = TinyMod();
  m.resize(1084 + 2 * 1024);
  for (size_t pattern = 0; pattern < 2; ++pattern) {
    for (size_t row = 0; row < 3; ++row) {
      uint8_t* cell = m.data() + 1084 + pattern * 1024 + row * 16;
      cell[2] |= 0x0E;
      cell[3] = 0xFF;
    }
  }
  return m;
}

inline std::vector<uint8_t> TinyS3m() {
  Bytes m(256);
  m.Text(0, "tiny s3m");
  m.b[28] = 0x1A;
  m.b[29] = 16;
  m.U16(32, 2);       // orders
  m.U16(34, 1);       // instruments
  m.U16(36, 2);       // patterns
  m.U16(40, 0x1320);  // made by Scream Tracker 3.20
  m.U16(42, 2);       // unsigned samples
  m.Text(44, "SCRM");
  m.b[48] = 64;    // global volume
  m.b[49] = 6;     // speed
  m.b[50] = 125;   // tempo
  m.b[51] = 0xB0;  // stereo, master volume 48
  for (int c = 0; c < 32; ++c) m.b[64 + c] = c == 0 ? 0 : c == 1 ? 8 : 255;
  m.b[96] = 0;
  m.b[97] = 1;
  m.U16(98, 112 / 16);   // the instrument at 112
  m.U16(100, 256 / 16);  // pattern 0 at 256
  m.U16(102, 320 / 16);  // pattern 1 at 320
  // The instrument: a looped sample of 64 bytes at 192.
  m.b[112] = 1;
  m.U16(112 + 14, 192 / 16);
  m.U32(112 + 16, 64);
  m.U32(112 + 24, 64);
  m.b[112 + 28] = 64;
  m.b[112 + 31] = 1;
  m.U32(112 + 32, 8363);
  m.Text(112 + 76, "SCRS");
  std::memcpy(m.b.data() + 192, Square(true).data(), 64);
  // Patterns: a note (C-4, instrument 1) in channel 0 on row 0, W31 in channel 1 on
  // row 1, C00 on row 3; each row ends with a 0.
  const std::vector<uint8_t> rows = {0x20, 0x40, 1, 0, 0x81, 23, 0x31, 0, 0, 0x81, 3, 0, 0};
  for (size_t at : {256u, 320u}) {
    std::vector<uint8_t> packed(rows);
    packed.resize(packed.size() + 60, 0);  // rows 4 to 63
    Bytes pattern(2);
    pattern.U16(0, static_cast<uint32_t>(packed.size() + 2));
    pattern.Append(packed);
    m.b.resize(at);
    m.Append(pattern.b);
  }
  return m.b;
}

inline std::vector<uint8_t> TinyIt() {
  Bytes m(288);
  m.Text(0, "IMPM");
  m.Text(4, "tiny it");
  m.U16(30, 0x1004);
  m.U16(32, 3);  // orders
  m.U16(36, 1);  // samples, no instruments
  m.U16(38, 2);  // patterns
  m.U16(40, 0x0214);
  m.U16(42, 0x0200);
  m.U16(44, 1);  // stereo
  m.b[48] = 128;  // global volume
  m.b[49] = 48;   // mix volume
  m.b[50] = 6;    // speed
  m.b[51] = 125;  // tempo
  m.b[52] = 128;  // separation
  for (int c = 0; c < 64; ++c) {
    m.b[64 + c] = c < 2 ? 32 : 32 + 128;
    m.b[128 + c] = 64;
  }
  m.b[192] = 0;
  m.b[193] = 1;
  m.b[194] = 255;
  m.U32(195, 208);  // the sample header
  m.U32(199, 352);  // pattern 0
  m.U32(203, 352 + 80);
  m.Text(208, "IMPS");
  m.b[208 + 17] = 64;    // global volume
  m.b[208 + 18] = 0x11;  // a sample, looped, 8-bit
  m.b[208 + 19] = 64;
  m.b[208 + 46] = 1;  // signed
  m.U32(208 + 48, 64);
  m.U32(208 + 56, 64);
  m.U32(208 + 60, 8363);
  m.U32(208 + 72, 288);
  m.Append(Square(false));
  // Note C-5 with sample 1 in channel 1 on row 0, W31 in channel 2 on row 1, C00 on
  // row 3; a 0 ends each row.
  const std::vector<uint8_t> rows = {0x81, 0x03, 60, 1, 0, 0x82, 0x08, 23, 0x31, 0, 0, 0x82, 0x08, 3, 0, 0};
  for (int pattern = 0; pattern < 2; ++pattern) {
    std::vector<uint8_t> packed(rows);
    packed.resize(packed.size() + 60, 0);
    Bytes header(8);
    header.U16(0, static_cast<uint32_t>(packed.size()));
    header.U16(2, 64);
    header.Append(packed);
    m.b.resize(static_cast<size_t>(352 + pattern * 80));
    m.Append(header.b);
  }
  return m.b;
}

// The tiny IT with a sustain loop from `begin` to `end` in its 64-frame sample, added to
// its sample flags `loopFlags` (0x20 a sustain loop, 0x40 a ping-pong loop, 0x80 a
// ping-pong sustain loop). Its notes never end, so the sustain loop plays throughout.
inline std::vector<uint8_t> TinyItSustained(uint8_t loopFlags, uint32_t begin, uint32_t end) {
  Bytes m(0);
  m.b = TinyIt();
  m.b[208 + 18] = static_cast<uint8_t>(0x11 | loopFlags);
  m.U32(208 + 64, begin);
  m.U32(208 + 68, end);
  return m.b;
}

// The tiny IT whose patterns loop: channel 2 ends a pattern loop from row 0 (SB1) on row
// 2, where channel 1 delays the row (SE2); row 1 delays itself (SE1) with no loop.
inline std::vector<uint8_t> TinyItLoopAndDelay() {
  Bytes m(0);
  m.b = TinyIt();
  const std::vector<uint8_t> rows = {0x81, 0x03, 60, 1, 0,        // row 0: C-5, sample 1
                                     0x81, 0x08, 19, 0xE1, 0,     // row 1: SE1
                                     0x82, 0x08, 19, 0xB1,        // row 2: SB1 in channel 2,
                                     0x81, 0x08, 19, 0xE2, 0,     //        SE2 in channel 1
                                     0x82, 0x08, 3, 0, 0};        // row 3: C00
  for (int pattern = 0; pattern < 2; ++pattern) {
    const size_t at = static_cast<size_t>(352 + pattern * 80) + 8;
    std::fill(m.b.begin() + static_cast<long>(at), m.b.begin() + static_cast<long>(at + 72), 0);
    std::copy(rows.begin(), rows.end(), m.b.begin() + static_cast<long>(at));
  }
  return m.b;
}

// The tiny IT (no instruments) whose first channel sets its new note action on row 0
// (S74, continue) and plays notes after it: S75 (note off) on row 1, S76 (fade) on row
// 2, S73 (cut), S71 (past notes off) and S77 (volume envelope off) on rows 3 to 5, a
// note on every row.
inline std::vector<uint8_t> TinyItNewNoteActions() {
  Bytes m(0);
  m.b = TinyIt();
  std::vector<uint8_t> rows;
  for (uint8_t param : {0x74, 0x75, 0x76, 0x73, 0x71, 0x77}) {
    const std::vector<uint8_t> row = {0x81, 0x0B, 60, 1, 19, param, 0};  // C-5, sample 1, S7x
    rows.insert(rows.end(), row.begin(), row.end());
  }
  for (int pattern = 0; pattern < 2; ++pattern) {
    const size_t at = static_cast<size_t>(352 + pattern * 80) + 8;
    std::fill(m.b.begin() + static_cast<long>(at), m.b.begin() + static_cast<long>(at + 72), 0);
    std::copy(rows.begin(), rows.end(), m.b.begin() + static_cast<long>(at));
  }
  return m.b;
}

}  // namespace tiny_modules

using tiny_modules::TinyIt;
using tiny_modules::TinyItLoopAndDelay;
using tiny_modules::TinyItNewNoteActions;
using tiny_modules::TinyItSustained;
using tiny_modules::TinyMod;
using tiny_modules::TinyModCutShort;
using tiny_modules::TinyModSongOnly;
using tiny_modules::TinyS3m;
