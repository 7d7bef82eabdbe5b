#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/XmWriter.h"

// Helpers for writing music in code: note names, chords, phrases and a module
// under construction whose patterns are appended in song order.

// "C-4", "C4", "F#3", "Bb5" to the XM note number (1 = C-0); 0 for anything else.
uint8_t NoteNumber(const std::string& name);

// A chord by name ("Am", "F", "C7", "Dm7", "Ebmaj7", "Gsus"): its root's pitch
// class (0 = C) and its intervals above the root.
struct Chord {
  int32_t root = 0;
  std::vector<int32_t> intervals;
};
Chord ParseChord(const std::string& name);
// The chord's tones voiced close together from `low` upwards (note numbers).
std::vector<uint8_t> Voicing(const Chord& chord, uint8_t low, int32_t count);
// The chord's root in the octave starting at `low`.
uint8_t RootNote(const Chord& chord, uint8_t low);

struct Song {
  XmModule module;
  int32_t channels = 12;

  Song(const char* name, int32_t channelCount, uint16_t speed, uint16_t bpm);
  // Appends a pattern of `rows` rows to the song; returns its number.
  int32_t AddPattern(uint16_t rows);
  XmCell& Cell(int32_t pattern, int32_t row, int32_t channel);
  // A note (or XmKeyOff) with its instrument and volume (0..64, or -1 for the sample's).
  void Note(int32_t pattern, int32_t row, int32_t channel, uint8_t note, uint8_t instrument, int32_t volume = -1);
  void Effect(int32_t pattern, int32_t row, int32_t channel, uint8_t effect, uint8_t param);
  // Seconds of one row at the song's speed and tempo.
  double RowSeconds() const;
  // The pattern and row that play at `seconds` from the start (the song keeps one
  // tempo and its patterns in order).
  bool RowAt(double seconds, int32_t& pattern, int32_t& row) const;
  // Places a sync value (effect W) on the row that plays at `seconds`.
  bool Sync(double seconds, uint8_t value, int32_t channel);
  // Seconds of the whole song.
  double Length() const;
};

// A phrase: tokens "NOTE:ROWS" ("E5:6"), "r:ROWS" for a rest that releases the
// note before it, "~:ROWS" to hold it longer. Places it from `row` on and returns
// the row after it.
// Notes of `vibrato`'s depth and speed (effect 4's parameter, 0 for none) sing from
// their fourth row on.
int32_t Phrase(Song& song, int32_t pattern, int32_t channel, int32_t row, const std::string& phrase, uint8_t instrument,
               int32_t volume, int32_t transpose = 0, uint8_t vibrato = 0);

// The phrase moved by `steps` degrees of a scale (pitch classes in rising order):
// a second voice in thirds is Harmony(phrase, scale, -2).
std::string Harmony(const std::string& phrase, const std::vector<int32_t>& scale, int32_t steps);
