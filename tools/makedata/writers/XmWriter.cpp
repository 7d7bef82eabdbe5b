/*
 * Serialises a module front to back into one growing byte buffer: the header with its order table,
 * the packed patterns, then each instrument with its sample headers and sample data. Most sizes
 * are computed before they are written; a pattern's packed size is known only afterwards and is
 * patched in. Values are taken from the module as they are, so keeping them within the format's
 * limits is up to the caller.
 */
#include "writers/XmWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends little-endian values to `bytes`. The patch methods overwrite bytes that were already
// appended, so `at` must be a position noted before a placeholder was written.
struct ByteWriter {
  std::vector<uint8_t> bytes;

  void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v & 0xFFu)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFFu);
    U16(v >> 16);
  }
  // A fixed-width text field, padded with `pad`.
  void Text(const std::string& text, size_t width, uint8_t pad = 0) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : pad);
  }
  void Zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
  }
  void PatchU16(size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v & 0xFFu);
    bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
  }
};

// Packs one cell: a flag byte (bit 7 set) followed by the fields that are present,
// or, when every field is present, the five plain bytes.
void PackCell(ByteWriter& out, const XmCell& c) {
  // Note 49 with instrument 1 and nothing else gives 0x83, 49, 1: three bytes instead of five. An
  // empty cell is the single byte 0x80.
  uint8_t flags = 0x80;
  if (c.note) flags |= 0x01;
  if (c.instrument) flags |= 0x02;
  if (c.volume) flags |= 0x04;
  if (c.effect) flags |= 0x08;
  if (c.param) flags |= 0x10;
  // The plain form needs no flag byte because a note is at most 97, so its bit 7 is clear and a
  // reader can tell it from flags.
  if (flags == 0x9F) {
    out.U8(c.note);
    out.U8(c.instrument);
    out.U8(c.volume);
    out.U8(c.effect);
    out.U8(c.param);
    return;
  }
  out.U8(flags);
  if (c.note) out.U8(c.note);
  if (c.instrument) out.U8(c.instrument);
  if (c.volume) out.U8(c.volume);
  if (c.effect) out.U8(c.effect);
  if (c.param) out.U8(c.param);
}

// Takes 48 bytes whatever the number of points, as the fields after it have fixed places; points
// past the twelfth are dropped.
void WriteEnvelopePoints(ByteWriter& out, const XmEnvelope& envelope) {
  for (size_t i = 0; i < 12; ++i) {
    if (i < envelope.points.size()) {
      out.U16(envelope.points[i].first);
      out.U16(envelope.points[i].second);
    } else {
      out.U16(0);
      out.U16(0);
    }
  }
}

uint8_t EnvelopeType(const XmEnvelope& envelope) {
  uint8_t type = 0;
  // An envelope without points is never marked as on, even when enabled.
  if (envelope.enabled && !envelope.points.empty()) type |= 1;
  if (envelope.sustain) type |= 2;
  if (envelope.loop) type |= 4;
  return type;
}

}  // namespace

std::vector<uint8_t> WriteXm(const XmModule& module) {
  ByteWriter out;
  const int32_t channels = module.channels;

  // Module header.
  out.Text("Extended Module: ", 17);
  out.Text(module.name, 20, ' ');
  out.U8(0x1A);
  out.Text("obuk-makedata", 20, ' ');
  out.U16(0x0104);
  // 4 bytes for this field, 16 for the eight 16-bit fields and 256 for the order table.
  out.U32(276);  // header size, counted from this field
  out.U16(static_cast<uint32_t>(module.orders.size()));
  out.U16(module.restart);
  out.U16(module.channels);
  out.U16(static_cast<uint32_t>(module.patterns.size()));
  out.U16(static_cast<uint32_t>(module.instruments.size()));
  out.U16(module.linearFrequencies ? 1 : 0);
  out.U16(module.speed);
  out.U16(module.bpm);
  for (size_t i = 0; i < 256; ++i) out.U8(i < module.orders.size() ? module.orders[i] : 0);

  // Patterns.
  for (const XmPattern& pattern : module.patterns) {
    out.U32(9);  // pattern header length
    out.U8(0);   // packing type
    out.U16(pattern.rows);
    // Holds the place of the packed size until the cells are written.
    const size_t sizeAt = out.bytes.size();
    out.U16(0);
    const size_t dataStart = out.bytes.size();
    for (int32_t row = 0; row < pattern.rows; ++row) {
      for (int32_t channel = 0; channel < channels; ++channel) {
        const size_t index = static_cast<size_t>(row * channels + channel);
        // Cells missing from the list are written as empty ones, so the pattern always has rows x
        // channels cells.
        PackCell(out, index < pattern.cells.size() ? pattern.cells[index] : XmCell{});
      }
    }
    out.PatchU16(sizeAt, static_cast<uint32_t>(out.bytes.size() - dataStart));
  }

  // Instruments, each followed by its sample headers and then its sample data.
  for (const XmInstrument& instrument : module.instruments) {
    const size_t samples = instrument.samples.size();
    const size_t start = out.bytes.size();
    // 29 is this field (4), the name (22), the type (1) and the sample count (2). An instrument
    // without samples ends there.
    out.U32(samples ? 263 : 29);
    out.Text(instrument.name, 22);
    out.U8(0);
    out.U16(static_cast<uint32_t>(samples));
    if (samples) {
      out.U32(40);  // sample header size
      for (uint8_t s : instrument.noteSample) out.U8(s);
      WriteEnvelopePoints(out, instrument.volumeEnvelope);
      WriteEnvelopePoints(out, instrument.panningEnvelope);
      // Capped like the points written above, so the count never exceeds what is stored.
      out.U8(static_cast<uint32_t>(std::min<size_t>(instrument.volumeEnvelope.points.size(), 12)));
      out.U8(static_cast<uint32_t>(std::min<size_t>(instrument.panningEnvelope.points.size(), 12)));
      out.U8(instrument.volumeEnvelope.sustainPoint);
      out.U8(instrument.volumeEnvelope.loopStart);
      out.U8(instrument.volumeEnvelope.loopEnd);
      out.U8(instrument.panningEnvelope.sustainPoint);
      out.U8(instrument.panningEnvelope.loopStart);
      out.U8(instrument.panningEnvelope.loopEnd);
      out.U8(EnvelopeType(instrument.volumeEnvelope));
      out.U8(EnvelopeType(instrument.panningEnvelope));
      out.Zeros(4);  // vibrato type, sweep, depth, rate
      out.U16(instrument.fadeout);
      // Fills up to the size announced at the start; the fields so far take 241 bytes, which
      // leaves 22.
      out.Zeros(263 - (out.bytes.size() - start));
    }
    for (const XmSample& sample : instrument.samples) {
      const uint32_t width = sample.eightBit ? 1 : 2;
      // Lengths and loop positions are stored in bytes but held in samples: 1000 values of 16 bits
      // give 2000.
      out.U32(static_cast<uint32_t>(sample.data.size()) * width);
      out.U32(sample.loopStart * width);
      out.U32(sample.loopLength * width);
      out.U8(sample.volume);
      out.U8(static_cast<uint8_t>(sample.finetune));
      // Bits 0 and 1 hold the loop type and bit 4 marks 16-bit data, so a 16-bit forward loop is
      // 0x11.
      out.U8((sample.loopType & 3u) | (sample.eightBit ? 0u : 0x10u));
      out.U8(sample.panning);
      out.U8(static_cast<uint8_t>(sample.relativeNote));
      out.U8(0);
      out.Text(sample.name, 22);
    }
    // A second pass, because all sample headers of an instrument come before the first sample's
    // data.
    for (const XmSample& sample : instrument.samples) {
      // Delta encoding: each value is stored as the difference from the one before,
      // wrapping in the sample's width.
      if (sample.eightBit) {
        uint8_t previous = 0;
        for (int16_t v : sample.data) {
          // Keeps the high byte: 0x1234 becomes 0x12.
          const auto value = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
          out.U8(static_cast<uint8_t>(value - previous));
          previous = value;
        }
      } else {
        uint16_t previous = 0;
        for (int16_t v : sample.data) {
          const auto value = static_cast<uint16_t>(v);
          // The values 100, 300, 200 are stored as 100, 200, 65436; adding modulo 65536 restores
          // them.
          out.U16(static_cast<uint16_t>(value - previous));
          previous = value;
        }
      }
    }
  }
  return out.bytes;
}
