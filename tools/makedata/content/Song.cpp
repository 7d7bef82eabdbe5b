/*
 * Turns music written as text into cells of an XM module. Names become note numbers and chord
 * intervals, which Voicing and RootNote turn into playable notes. Phrase places a line of tokens
 * through Song's Note and Effect, and Harmony rewrites such a line into another that Phrase can
 * read. AddPattern has to come before any of these writes, because they go into patterns that
 * already exist.
 */
#include "content/Song.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
int32_t PitchClass(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
  }
}
}  // namespace

// "C-4" gives 4 * 12 + 0 + 1 = 49 and "Bb5" gives 60 + 10 + 1 = 71. The clamp keeps "Cb0" at 1,
// since its plain result, 0, means an unreadable name.
uint8_t NoteNumber(const std::string& name) {
  if (name.empty()) return 0;
  int32_t pc = PitchClass(name[0]);
  if (pc < 0) return 0;
  size_t i = 1;
  if (i < name.size() && name[i] == '#') ++pc, ++i;
  else if (i < name.size() && name[i] == 'b') --pc, ++i;
  else if (i < name.size() && name[i] == '-') ++i;
  if (i >= name.size() || name[i] < '0' || name[i] > '7') return 0;
  const int32_t octave = name[i] - '0';
  const int32_t n = octave * 12 + pc + 1;
  return static_cast<uint8_t>(std::clamp(n, 1, 96));
}

Chord ParseChord(const std::string& name) {
  Chord c;
  c.root = PitchClass(name.empty() ? 'C' : name[0]);
  size_t i = 1;
  // A flat adds 11 instead of taking 1 away, so Cb becomes 11 and not -1; Bb is 22, then 10 after
  // the remainder.
  if (i < name.size() && name[i] == '#') c.root += 1, ++i;
  else if (i < name.size() && name[i] == 'b') c.root += 11, ++i;
  c.root %= 12;
  const std::string rest = name.substr(i);
  const bool minor = !rest.empty() && rest[0] == 'm' && rest.rfind("maj", 0) != 0;
  if (rest.find("sus") != std::string::npos) c.intervals = {0, 5, 7};
  else c.intervals = {0, minor ? 3 : 4, 7};
  // "maj7" is tested first because it also contains a 7 and would otherwise get the minor seventh.
  if (rest.find("maj7") != std::string::npos) c.intervals.push_back(11);
  else if (rest.find('7') != std::string::npos) c.intervals.push_back(10);
  if (rest.find("add9") != std::string::npos) c.intervals.push_back(14);
  return c;
}

// Whole passes are collected, sorted, then cut, so the lowest notes stay. Am from 49 with a count
// of 4 finds 58, 49, 53, then 70, 61, 65, and returns 49, 53, 58, 61. The limit on k ends the
// search when notes above 96 are dropped and the count is never reached.
std::vector<uint8_t> Voicing(const Chord& chord, uint8_t low, int32_t count) {
  std::vector<uint8_t> notes;
  for (int32_t k = 0; static_cast<int32_t>(notes.size()) < count && k < 8; ++k) {
    for (const int32_t interval : chord.intervals) {
      // Each tone in the octave from `low` up, then again an octave higher.
      int32_t n = low;
      while ((n - 1) % 12 != (chord.root + interval) % 12) ++n;
      n += 12 * k;
      if (std::find(notes.begin(), notes.end(), static_cast<uint8_t>(n)) == notes.end() && n <= 96)
        notes.push_back(static_cast<uint8_t>(n));
    }
  }
  std::sort(notes.begin(), notes.end());
  notes.resize(static_cast<size_t>(std::min<int32_t>(count, static_cast<int32_t>(notes.size()))));
  return notes;
}

uint8_t RootNote(const Chord& chord, uint8_t low) {
  int32_t n = low;
  while ((n - 1) % 12 != chord.root) ++n;
  return static_cast<uint8_t>(n);
}

Song::Song(const char* name, int32_t channelCount, uint16_t speed, uint16_t bpm) : channels(channelCount) {
  module.name = name;
  module.channels = static_cast<uint16_t>(channelCount);
  module.speed = speed;
  module.bpm = bpm;
  module.linearFrequencies = true;
}

// The new number also goes into the order list, so patterns play once each in the order they were
// added. An order entry is one byte and can name patterns 0 to 255.
int32_t Song::AddPattern(uint16_t rows) {
  XmPattern p;
  p.Resize(rows, channels);
  module.patterns.push_back(std::move(p));
  const int32_t index = static_cast<int32_t>(module.patterns.size()) - 1;
  module.orders.push_back(static_cast<uint8_t>(index));
  return index;
}

XmCell& Song::Cell(int32_t pattern, int32_t row, int32_t channel) {
  return module.patterns[static_cast<size_t>(pattern)].At(row, channel, channels);
}

// Rows outside the pattern are ignored, so a phrase may run past its end. Volume 0..64 is stored
// as 0x10..0x50, the volume column's "set volume" range; a negative one leaves the column as it
// was.
void Song::Note(int32_t pattern, int32_t row, int32_t channel, uint8_t note, uint8_t instrument, int32_t volume) {
  XmPattern& p = module.patterns[static_cast<size_t>(pattern)];
  if (row < 0 || row >= p.rows) return;
  XmCell& c = Cell(pattern, row, channel);
  c.note = note;
  c.instrument = note == XmKeyOff ? 0 : instrument;
  if (volume >= 0) c.volume = static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64));
}

// A cell holds one effect: a later call replaces the earlier one, such as a sync value over a
// vibrato.
void Song::Effect(int32_t pattern, int32_t row, int32_t channel, uint8_t effect, uint8_t param) {
  if (row < 0 || row >= module.patterns[static_cast<size_t>(pattern)].rows) return;
  XmCell& c = Cell(pattern, row, channel);
  c.effect = effect;
  c.param = param;
}

// A tick lasts 2.5 / bpm seconds and a row `speed` ticks: speed 6 at 125 gives 0.12 s.
double Song::RowSeconds() const { return static_cast<double>(module.speed) * 2.5 / static_cast<double>(module.bpm); }

bool Song::RowAt(double seconds, int32_t& pattern, int32_t& row) const {
  // Rounded, not cut off, because a quotient a hair under a whole number would land one row early.
  // At 0.12 s a row, 18 s is row 150; with 64-row patterns that is row 22 of the third.
  int32_t target = static_cast<int32_t>(std::lround(seconds / RowSeconds()));
  for (const uint8_t order : module.orders) {
    const int32_t rows = module.patterns[order].rows;
    if (target < rows) {
      pattern = order;
      row = target;
      return true;
    }
    target -= rows;
  }
  return false;
}

bool Song::Sync(double seconds, uint8_t value, int32_t channel) {
  int32_t pattern = 0, row = 0;
  if (!RowAt(seconds, pattern, row)) return false;
  Effect(pattern, row, channel, XmEffectSync, value);
  return true;
}

double Song::Length() const {
  int32_t rows = 0;
  for (const uint8_t order : module.orders) rows += module.patterns[order].rows;
  return rows * RowSeconds();
}

int32_t Phrase(Song& song, int32_t pattern, int32_t channel, int32_t row, const std::string& phrase, uint8_t instrument,
               int32_t volume, int32_t transpose, uint8_t vibrato) {
  std::istringstream in(phrase);
  std::string token;
  while (in >> token) {
    const size_t colon = token.find(':');
    const std::string what = token.substr(0, colon);
    const int32_t rows = colon == std::string::npos ? 1 : std::atoi(token.c_str() + colon + 1);
    if (what == "r") {
      song.Note(pattern, row, channel, XmKeyOff, 0);
    } else if (what != "~") {
      const uint8_t n = NoteNumber(what);
      if (n != 0) song.Note(pattern, row, channel, static_cast<uint8_t>(std::clamp(n + transpose, 1, 96)), instrument, volume);
      // Long notes sing: a gentle vibrato from their fourth row on (effect 4 goes on
      // only while it is repeated).
      if (n != 0 && vibrato != 0)
        for (int32_t r = 3; r < rows; ++r) song.Effect(pattern, row + r, channel, 4, vibrato);
    }
    // Every token moves on, even a hold or an unreadable name, so later notes keep their place.
    // From row 0, "E5:6 r:2 G5" puts E5 on 0, the release on 6 and G5 on 8, and returns 9.
    row += rows;
  }
  return row;
}

std::string Harmony(const std::string& phrase, const std::vector<int32_t>& scale, int32_t steps) {
  static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::istringstream in(phrase);
  std::ostringstream out;
  std::string token;
  while (in >> token) {
    const size_t colon = token.find(':');
    const std::string what = token.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : token.substr(colon);
    const uint8_t n = NoteNumber(what);
    // Rests and holds are no note names, so they pass through with their lengths.
    if (n == 0) {
      out << token << ' ';
      continue;
    }
    // The nearest scale degree at or below the note, moved by `steps` degrees.
    int32_t note = n - 1;
    while (std::find(scale.begin(), scale.end(), note % 12) == scale.end()) --note;
    const int32_t count = static_cast<int32_t>(scale.size());
    int32_t degree = static_cast<int32_t>(std::find(scale.begin(), scale.end(), note % 12) - scale.begin());
    int32_t octave = note / 12;
    // In C major with -2 steps, C5 is degree 0 of octave 5; -2 wraps to degree 5 of octave 4,
    // which is A4.
    degree += steps;
    while (degree < 0) degree += count, --octave;
    while (degree >= count) degree -= count, ++octave;
    // Zero-based 0..95 keeps the octave to one digit, 0 to 7, as NoteNumber expects.
    const int32_t shifted = std::clamp(octave * 12 + scale[static_cast<size_t>(degree)], 0, 95);
    out << names[shifted % 12] << shifted / 12 << rest << ' ';
  }
  return out.str();
}
