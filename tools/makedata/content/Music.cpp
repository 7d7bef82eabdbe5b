// The three modules, composed in code: a tempo, a drum groove, bass, chords, a lead
// with its echo and an arpeggio, section after section. The sync values of the
// show's timeline (Timeline.h) sit on their own channel.
#include <cstring>

#include "content/Content.h"
#include "content/Music.h"
#include "content/Song.h"
#include "content/Synth.h"
#include "content/Timeline.h"

namespace {

// The order matters: Arrange's panning table is indexed by it, PadBar reaches the three pad voices
// by adding to Pad1, and loops over the playing channels stop at SyncChannel.
enum Channel : int32_t { Kick, Snare, Hat, Perc, Bass, Pad1, Pad2, Pad3, Lead, Echo, Arp, Crash, Spare, SyncChannel, ChannelCount };

// Instrument numbers (1-based, in the order MakeInstruments adds them).
enum Instrument : uint8_t { KickI = 1, SnareI, ClapI, HatI, OpenHatI, CrashI, BassI, PadI, LeadI, PluckI, BellI };

// What one module can vary in its instruments. Each module function overrides some of these
// defaults before calling AddInstruments.
struct Sound {
  double kickPunch = 0.8, kickDecay = 0.16;
  double snareTone = 0.6, snareDecay = 0.07;
  double bassBrightness = 0.5, bassPulse = 0.35;
  double padBrightness = 0.5;
  double leadBrightness = 0.6, leadPulse = 0.25;
  double pluckBrightness = 0.6;
};

// The position in the list is the instrument number less one, so this order must match the
// Instrument enum, and Arrange's gain table with it.
void AddInstruments(Song& song, const Sound& s) {
  auto& list = song.module.instruments;
  list.push_back(MakeKick("kick", s.kickPunch, s.kickDecay));
  list.push_back(MakeSnare("snare", s.snareTone, s.snareDecay));
  list.push_back(MakeClap("clap"));
  list.push_back(MakeHat("closed hat", 0.03));
  list.push_back(MakeHat("open hat", 0.16));
  list.push_back(MakeCrash("crash"));
  list.push_back(MakeBass("bass", s.bassBrightness, s.bassPulse));
  list.push_back(MakePad("pad", s.padBrightness));
  list.push_back(MakeLead("lead", s.leadBrightness, s.leadPulse));
  list.push_back(MakePluck("pluck", s.pluckBrightness));
  list.push_back(MakeBell("bell"));
}

enum class Drums { None, Light, Four, Half, Drive };
enum class BassLine { None, Long, Eighths, Rolling };
enum class Arpeggio { None, Sixteenths, Eighths, Bells };

// Describes one pattern for Arrange. The module functions reuse one Section from call to call, so
// a field keeps its value until it is changed or the whole is reset with {}. A reset empties
// chords too, and they must be filled before Arrange, which takes a remainder by their count.
struct Section {
  // Should be a multiple of 16, since Arrange fills only whole bars; 64 rows make four.
  uint16_t rows = 64;
  std::vector<std::string> chords;  // one per bar of 16 rows
  Drums drums = Drums::None;
  BassLine bass = BassLine::None;
  bool pad = true;
  Arpeggio arp = Arpeggio::None;
  std::string lead;                 // the whole section's phrase
  int32_t leadTranspose = 0;
  bool fill = false;                // a snare roll in the last half bar
  bool crash = false;
  bool clap = false;                // clap with the snare
  int32_t padVolume = 24;
  int32_t level = 64;               // scales the whole section (for fades)
  std::vector<int32_t> scale;       // when given, a second voice sings a third below the lead
};

// Level 64 leaves the volume alone; lower ones scale it and drop the fraction, so 28 at level 40
// becomes 17.
int32_t Scaled(int32_t volume, const Section& s) { return volume * s.level / 64; }

// Writes one bar of the groove. lastBar marks the section's closing bar, where the fill or a
// pickup kick goes.
void DrumBar(Song& song, int32_t p, int32_t bar, const Section& s, bool lastBar) {
  const int32_t r0 = bar * 16;
  const auto hit = [&](int32_t channel, int32_t row, uint8_t instrument, int32_t volume) {
    song.Note(p, r0 + row, channel, 49, instrument, Scaled(volume, s));
  };
  switch (s.drums) {
    case Drums::None: break;
    case Drums::Light:
      if (bar == 0) hit(Kick, 0, KickI, 52);
      for (int32_t r = 2; r < 16; r += 4) hit(Hat, r, HatI, 38);
      hit(Perc, 12, SnareI, 26);
      break;
    case Drums::Four:
      for (int32_t r = 0; r < 16; r += 4) hit(Kick, r, KickI, 60);
      hit(Snare, 4, SnareI, 60);
      hit(Snare, 12, SnareI, 62);
      hit(Snare, 7, SnareI, 14);  // ghost notes
      if (bar % 2 == 1) hit(Snare, 10, SnareI, 12);
      // The extra kick leads into the next section, but gives way when the snare roll does that
      // job.
      if (lastBar && !s.fill) hit(Kick, 14, KickI, 44);
      if (s.clap) {
        hit(Perc, 4, ClapI, 34);
        hit(Perc, 12, ClapI, 34);
      }
      for (int32_t r = 2; r < 16; r += 4) hit(Hat, r, HatI, 50);
      for (int32_t r = 1; r < 16; r += 2) hit(Hat, r, HatI, 22);
      // Row 14 already has a closed hat from the loop above in this same cell, so the open hat
      // must be written after it.
      if (bar % 2 == 1) hit(Hat, 14, OpenHatI, 36);
      break;
    case Drums::Half:
      hit(Kick, 0, KickI, 60);
      hit(Kick, 7, KickI, 40);
      hit(Kick, 10, KickI, 54);
      hit(Snare, 8, SnareI, 62);
      for (int32_t r = 0; r < 16; r += 2) hit(Hat, r, HatI, r % 4 == 2 ? 44 : 26);
      break;
    case Drums::Drive:
      for (int32_t r = 0; r < 16; r += 4) hit(Kick, r, KickI, 62);
      if (s.clap) {
        hit(Snare, 4, ClapI, 44);
        hit(Snare, 12, ClapI, 44);
      }
      for (int32_t r = 2; r < 16; r += 4) hit(Hat, r, OpenHatI, 36);
      // The closed hats go to Perc and skip the offbeats, leaving the Hat channel to the open
      // ones, whose tails they would otherwise cut.
      for (int32_t r = 0; r < 16; ++r)
        if (r % 4 != 2) hit(Perc, r, HatI, r % 4 == 0 ? 34 : 20);
      // Only the fourth bar has this hit, so a section of 48 rows goes without it.
      if (bar % 4 == 3) hit(Snare, 15, SnareI, 30);
      break;
  }
  if (s.fill && lastBar) {
    // The roll swells from 24 to 59 in steps of 5. It comes after the switch because it shares the
    // Snare channel with the groove's own hits in rows 8 to 15.
    for (int32_t r = 8; r < 16; ++r) hit(Snare, r, SnareI, 24 + (r - 8) * 5);
  }
}

void BassBar(Song& song, int32_t p, int32_t bar, const Section& s, const Chord& chord) {
  const int32_t r0 = bar * 16;
  const uint8_t root = RootNote(chord, 22);  // A-1 .. G#-2
  // Semitones above the root: the chord's third interval if it has one, else a perfect fifth.
  const int32_t fifth = chord.intervals.size() > 2 ? chord.intervals[2] : 7;
  const auto play = [&](int32_t row, int32_t offset, int32_t volume) {
    song.Note(p, r0 + row, Bass, static_cast<uint8_t>(root + offset), BassI, Scaled(volume, s));
  };
  switch (s.bass) {
    case BassLine::None: break;
    case BassLine::Long:
      play(0, 0, 48);
      play(12, 12, 36);
      break;
    case BassLine::Eighths: {
      // Semitones above the root for every second row; -1 stands for the chord's fifth, which
      // falls on row 10.
      static const int32_t steps[8] = {0, 0, 12, 0, 0, -1, 12, 0};
      for (int32_t i = 0; i < 8; ++i) play(i * 2, steps[i] < 0 ? fifth : steps[i], i % 2 == 0 ? 50 : 40);
      break;
    }
    case BassLine::Rolling:
      for (int32_t r = 0; r < 16; ++r) {
        if (r % 4 == 0) {
          // The bass is released on each beat, where the Four and Drive grooves put their kicks,
          // and plays the three rows between: root, louder root, then the octave.
          song.Note(p, r0 + r, Bass, XmKeyOff, 0);
          continue;
        }
        play(r, r % 4 == 3 ? 12 : 0, r % 4 == 2 ? 50 : 40);
      }
      break;
  }
}

// Strikes the chord once and lets it ring. When the chord is the same as in the bar before,
// nothing is written and the held notes carry on.
void PadBar(Song& song, int32_t p, int32_t bar, const Section& s, const Chord& chord, bool changed) {
  if (!s.pad || !changed) return;
  const std::vector<uint8_t> notes = Voicing(chord, 44, 3);  // from G-3 up
  for (size_t i = 0; i < notes.size() && i < 3; ++i)
    song.Note(p, bar * 16, Pad1 + static_cast<int32_t>(i), notes[i], PadI, Scaled(s.padVolume, s));
}

void ArpBar(Song& song, int32_t p, int32_t bar, const Section& s, const Chord& chord) {
  if (s.arp == Arpeggio::None) return;
  std::vector<uint8_t> tones = Voicing(chord, 49, 3);  // from C-4 up
  // The lowest tone an octave up makes a fourth step; the index tables below reach 3, so Voicing
  // has to supply three tones.
  tones.push_back(static_cast<uint8_t>(tones[0] + 12));
  static const int32_t upDown[6] = {0, 1, 2, 3, 2, 1};
  for (int32_t r = 0; r < 16; ++r) {
    if (s.arp == Arpeggio::Sixteenths) {
      // The six-step figure counts from the start of the section and runs across bar lines: bar 1
      // begins at 16 % 6 = 4, which is tone 2.
      song.Note(p, bar * 16 + r, Arp, static_cast<uint8_t>(tones[static_cast<size_t>(upDown[(bar * 16 + r) % 6])] + 12), PluckI,
                Scaled(r % 4 == 0 ? 28 : 20, s));
    } else if (s.arp == Arpeggio::Eighths && r % 2 == 0) {
      // Counted within the bar, so each bar starts again from the lowest tone.
      song.Note(p, bar * 16 + r, Arp, static_cast<uint8_t>(tones[static_cast<size_t>(upDown[(r / 2) % 6])] + 12), PluckI,
                Scaled(26, s));
    } else if (s.arp == Arpeggio::Bells && r % 4 == 0) {
      // Each bar starts one tone later than the last: bar 0 plays tones 0, 1, 2, 3 and bar 1 plays
      // 1, 2, 3, 0.
      song.Note(p, bar * 16 + r, Arp, static_cast<uint8_t>(tones[static_cast<size_t>((r / 4 + bar) % 4)] + 24), BellI,
                Scaled(30, s));
    }
  }
}

// Appends one pattern for the section. The bars come first, then row 0's panning and releases,
// then the gain pass over what has been written, and last the melody voices, which the gain pass
// therefore does not touch.
void Arrange(Song& song, const Section& s) {
  const int32_t p = song.AddPattern(s.rows);
  const int32_t bars = s.rows / 16;
  std::string previous;
  for (int32_t bar = 0; bar < bars; ++bar) {
    // A short chord list repeats to fill the bars, so a single name holds for the whole section.
    const std::string& name = s.chords[static_cast<size_t>(bar) % s.chords.size()];
    const Chord chord = ParseChord(name);
    DrumBar(song, p, bar, s, bar == bars - 1);
    BassBar(song, p, bar, s, chord);
    // Bar 0 always strikes the pads, even if the section before ended on the same chord.
    PadBar(song, p, bar, s, chord, bar == 0 || name != previous);
    ArpBar(song, p, bar, s, chord);
    previous = name;
  }
  // Spread the band across the stereo field (effect 8: set panning).
  static const uint8_t panning[ChannelCount] = {128, 120, 168, 96, 128, 64, 128, 192, 112, 176, 72, 150, 128, 128};
  // Stops short of SyncChannel, which carries cues and not sound.
  for (int32_t c = 0; c < SyncChannel; ++c) song.Effect(p, 0, c, 8, panning[c]);
  if (s.crash) song.Note(p, 0, Crash, 49, CrashI, Scaled(40, s));
  // Voices that rest in this section let go of what the section before held.
  if (s.bass == BassLine::None) song.Note(p, 0, Bass, XmKeyOff, 0);
  // A pad has no end of its own in the pattern data; without these releases the last chord could
  // ring on into a section meant to have none.
  if (!s.pad)
    for (int32_t c = Pad1; c <= Pad3; ++c) song.Note(p, 0, c, XmKeyOff, 0);
  if (s.lead.empty()) {
    song.Note(p, 0, Lead, XmKeyOff, 0);
    song.Note(p, 0, Echo, XmKeyOff, 0);
  }
  // Spare sings the second voice, which needs both a lead and a scale; lacking either, it is
  // silenced.
  if (s.lead.empty() || s.scale.empty()) song.Note(p, 0, Spare, XmKeyOff, 0);
  // Balance the instruments: every note's volume scaled by its instrument's gain.
  static const int32_t gain[12] = {0, 64, 64, 64, 64, 64, 64, 42, 64, 64, 64, 64};
  XmPattern& pattern = song.module.patterns[static_cast<size_t>(p)];
  for (XmCell& cell : pattern.cells) {
    // Skips empty cells and key-offs, whose note number 97 lies above the 96 playable notes.
    if (cell.note == 0 || cell.note > 96 || cell.instrument == 0 || cell.instrument >= 12) continue;
    // Volume bytes 0x10 to 0x50 mean 0 to 64, and other values count as full. A bass note at 50
    // becomes 50 * 42 / 64 = 32, stored as 0x30.
    const int32_t volume = cell.volume >= 0x10 && cell.volume <= 0x50 ? cell.volume - 0x10 : 64;
    cell.volume = static_cast<uint8_t>(0x10 + volume * gain[cell.instrument] / 64);
  }
  if (!s.lead.empty()) {
    Phrase(song, p, Lead, 0, s.lead, LeadI, Scaled(54, s), s.leadTranspose, 0x23);
    if (!s.scale.empty())
      Phrase(song, p, Spare, 0, Harmony(s.lead, s.scale, -2), LeadI, Scaled(30, s), s.leadTranspose, 0x23);
    // The echo: the same phrase three rows later, quieter, on the pluck.
    Phrase(song, p, Echo, 3, s.lead, PluckI, Scaled(18, s), s.leadTranspose + 12);
  }
  if (s.pad && s.level < 64) {
    // A quieter section sets the held pad voices to its level as well.
    for (int32_t c = Pad1; c <= Pad3; ++c) {
      XmCell& cell = song.Cell(p, 0, c);
      // Pad notes struck in row 0 already carry the level; a voice without one gets a volume
      // alone, which turns down what it still holds.
      if (cell.note == 0) cell.volume = static_cast<uint8_t>(0x10 + Scaled(s.padVolume, s));
    }
  }
}

// Copies the cues whose module name matches exactly. The callers run it after their last Arrange,
// once all the patterns are in place.
void Place(Song& song, const char* module) {
  for (const SyncCue& cue : SyncTimeline)
    if (std::strcmp(cue.module, module) == 0) song.Sync(cue.seconds, cue.value, SyncChannel);
}

// --- "tsss.xm": A minor, 120 BPM; the title, the credits, the 3D scenes, the lit water.
const std::vector<int32_t> AMinor = {0, 2, 4, 5, 7, 9, 11};          // C D E F G A B
const std::vector<int32_t> AMinorHarmonic = {0, 2, 4, 5, 8, 9, 11};  // with G#, for the E chord
// The same seven notes as AMinor, its relative minor.
const std::vector<int32_t> CMajor = {0, 2, 4, 5, 7, 9, 11};
// The number after each colon is a length in rows. Each group between double spaces adds up to 16,
// one bar, and four groups fill a 64-row section under its four chords.
const char* const VerseA =
    "E5:6 D5:2 C5:4 E5:4  A5:6 G5:2 F5:4 E5:4  G5:6 E5:2 C5:4 D5:4  B4:8 D5:4 G5:4";
const char* const VerseB =
    "C5:4 E5:4 A5:4 G5:2 E5:2  F5:6 E5:2 C5:4 A4:4  E5:6 D5:2 C5:4 G4:4  B4:6 C5:2 D5:6 r:2";
const char* const ChorusA =
    "A5:4 A5:2 G5:2 A5:4 C6:4  B5:4 B5:2 A5:2 G5:4 D5:4  E5:4 G5:4 B5:4 A5:2 G5:2  A5:12 r:4";
// The G#5 falls in the fourth bar, over the E chord of chorus2, which is why this phrase is paired
// with AMinorHarmonic.
const char* const ChorusB =
    "A5:4 C6:4 F5:4 A5:4  G5:4 B5:4 D6:4 B5:4  C6:6 B5:2 A5:4 G5:4  E5:8 G#5:6 r:2";
const char* const Bridge =
    "C6:4 A5:4 F5:4 A5:4  D6:4 B5:4 G5:4 B5:4  E6:8 C6:4 A5:4  B5:6 A5:2 G#5:4 E5:4";

}  // namespace

XmModule TitleModule() {
  // At 6 ticks a row and 120 BPM a row lasts 0.125 s and a 64-row section 8 s. Cues are placed by
  // time in seconds, so adding, dropping or resizing a section shifts the music against them.
  Song song("OBUK - tsss", ChannelCount, 6, 120);
  Sound sound;
  sound.kickPunch = 0.7;
  sound.padBrightness = 0.45;
  sound.leadBrightness = 0.5;
  AddInstruments(song, sound);
  const std::vector<std::string> verse = {"Am", "F", "C", "G"};
  const std::vector<std::string> chorus1 = {"F", "G", "Em", "Am"};
  const std::vector<std::string> chorus2 = {"F", "G", "C", "E"};
  Section s;
  // 0 s: the water title; pads and a soft arpeggio.
  s = {};
  s.chords = verse;
  s.arp = Arpeggio::Eighths;
  s.padVolume = 28;
  Arrange(song, s);
  // No reset here: the second section keeps the chords and the pad volume of the first and builds
  // on them.
  s.bass = BassLine::Long;
  s.drums = Drums::Light;
  s.arp = Arpeggio::Sixteenths;
  s.fill = true;
  Arrange(song, s);
  // 16 s: the rotozoomer and its credits.
  s = {};
  s.chords = verse;
  s.drums = Drums::Four;
  s.bass = BassLine::Eighths;
  s.arp = Arpeggio::Sixteenths;
  s.crash = true;
  Arrange(song, s);
  s.crash = false;
  s.arp = Arpeggio::None;
  s.lead = VerseA;
  Arrange(song, s);
  s.lead = VerseB;
  s.fill = true;
  Arrange(song, s);
  // 40 s: the 3D scenes.
  for (int32_t round = 0; round < 2; ++round) {
    s = {};
    s.drums = Drums::Four;
    s.bass = round == 0 ? BassLine::Eighths : BassLine::Rolling;
    s.arp = Arpeggio::Sixteenths;
    s.clap = true;
    s.crash = true;
    s.chords = chorus1;
    s.lead = ChorusA;
    s.scale = AMinor;
    Arrange(song, s);
    s.crash = false;
    s.chords = chorus2;
    s.lead = ChorusB;
    s.scale = AMinorHarmonic;
    s.fill = true;
    Arrange(song, s);
    s = {};
    // The first round adds two sections, the second only one, so the rounds last 32 s and 24 s and
    // the next part starts at 96 s.
    if (round == 0) {
      s.chords = {"Dm", "Am", "Bb", "E"};
      s.drums = Drums::Half;
      s.bass = BassLine::Long;
      s.arp = Arpeggio::Bells;
      s.padVolume = 28;
      Arrange(song, s);
      s.chords = verse;
      s.drums = Drums::Light;
      s.bass = BassLine::Eighths;
      s.arp = Arpeggio::Sixteenths;
      s.lead = VerseA;
      s.fill = true;
      Arrange(song, s);
    } else {
      s.chords = chorus1;
      s.drums = Drums::Half;
      s.bass = BassLine::Eighths;
      s.arp = Arpeggio::Sixteenths;
      s.lead = Bridge;
      s.fill = true;
      Arrange(song, s);
    }
  }
  // 96 s: the last choruses, into the lit water.
  s = {};
  s.chords = chorus1;
  s.drums = Drums::Four;
  s.bass = BassLine::Rolling;
  s.arp = Arpeggio::Sixteenths;
  s.clap = true;
  s.crash = true;
  s.lead = ChorusA;
  s.scale = AMinor;
  Arrange(song, s);
  s.crash = false;
  s.chords = chorus2;
  s.lead = ChorusB;
  s.scale = AMinorHarmonic;
  s.fill = true;
  Arrange(song, s);
  // 112 s: the still picture; the music settles.
  s = {};
  s.chords = verse;
  s.drums = Drums::Light;
  s.bass = BassLine::Long;
  s.arp = Arpeggio::Bells;
  s.crash = true;
  // The ending fades in two steps, 52 and then 40 out of 64, which takes the pads from 24 to 19
  // and then to 15.
  s.level = 52;
  Arrange(song, s);
  s.drums = Drums::None;
  // With no bass line, Arrange also releases the bass note still held from the section before.
  s.bass = BassLine::None;
  s.crash = false;
  s.level = 40;
  Arrange(song, s);
  Place(song, "tsss.xm");
  return song.module;
}

namespace {
// --- "gosub2.xm": F minor, 140 BPM; the true-colour tunnel.
const char* const Riff1 =
    "F5:2 r:1 F5:1 Ab5:2 r:2 C6:2 r:2 Bb5:2 Ab5:2  F5:2 r:1 F5:1 Ab5:2 r:2 Eb6:2 r:2 C6:4 "
    "Db6:2 r:2 C6:2 r:2 Ab5:2 r:2 F5:4  G5:2 r:2 Bb5:2 r:2 Eb6:4 Db6:2 C6:2";
const char* const Riff2 =
    "C6:3 Ab5:3 F5:2 C6:2 Db6:2 C6:4  Bb5:3 G5:3 Eb5:2 Bb5:2 C6:2 Bb5:4 "
    "Ab5:3 F5:3 Db5:2 Ab5:2 Bb5:2 C6:4  G5:4 Bb5:4 Eb6:4 F6:2 r:2";
}  // namespace

XmModule TunnelModule() {
  // At 140 BPM a row lasts about 0.107 s and a 64-row section about 6.86 s.
  Song song("OBUK - gosub2", ChannelCount, 6, 140);
  Sound sound;
  sound.kickPunch = 1.0;
  sound.kickDecay = 0.13;
  sound.bassBrightness = 0.8;
  sound.bassPulse = 0.2;
  sound.leadBrightness = 0.8;
  sound.leadPulse = 0.4;
  sound.pluckBrightness = 0.9;
  AddInstruments(song, sound);
  const std::vector<std::string> loop = {"Fm", "Fm", "Db", "Eb"};
  Section s;
  s.chords = loop;
  s.drums = Drums::Drive;
  s.bass = BassLine::Rolling;
  s.pad = false;
  Arrange(song, s);  // 0 s: straight into the flight
  s.pad = true;
  s.clap = true;
  s.crash = true;
  s.padVolume = 20;
  Arrange(song, s);
  s.crash = false;
  s.lead = Riff1;
  s.arp = Arpeggio::Sixteenths;
  Arrange(song, s);
  // The reset also drops the lead, so Arrange releases Lead and Echo at the start of the quiet
  // section.
  s = {};
  s.chords = {"Db", "Eb", "Fm", "Fm"};
  s.drums = Drums::Light;
  s.bass = BassLine::Long;
  s.arp = Arpeggio::Sixteenths;
  s.padVolume = 28;
  s.fill = true;
  Arrange(song, s);  // 20.6 s: a breath before the sway
  s = {};
  s.chords = loop;
  s.drums = Drums::Drive;
  s.bass = BassLine::Rolling;
  s.clap = true;
  s.crash = true;
  s.padVolume = 20;
  s.lead = Riff2;
  Arrange(song, s);
  s.crash = false;
  s.lead = Riff1;
  s.arp = Arpeggio::Sixteenths;
  s.fill = true;
  Arrange(song, s);
  s = {};
  // Three bars with one chord each, about 5.1 s; after six full sections this brings the end to
  // 46.3 s.
  s.rows = 48;
  s.chords = {"Fm", "Db", "Eb"};
  s.drums = Drums::Drive;
  s.bass = BassLine::Rolling;
  s.clap = true;
  s.crash = true;
  s.arp = Arpeggio::Sixteenths;
  s.fill = true;
  s.padVolume = 20;
  Arrange(song, s);  // ends at 46.3 s, just after the tunnel
  return song.module;
}

namespace {
// --- "greet.xm": C major, 120 BPM; the spiked ball, the greetings, the end.
const char* const GreetA =
    "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4  D5:2 G5:2 B5:4 A5:2 G5:2 D5:4  C5:2 E5:2 A5:4 G5:2 E5:2 C5:4  A4:4 C5:4 F5:4 E5:4";
const char* const GreetB =
    "G5:4 E5:2 G5:2 C6:6 r:2  B5:4 G5:2 B5:2 D6:6 r:2  C6:4 B5:2 A5:2 E5:4 A5:4  F5:6 E5:2 D5:4 C5:4";
const char* const GreetChorus =
    "A5:4 C6:4 A5:2 G5:2 F5:4  G5:4 B5:4 D6:4 B5:4  C6:6 B5:2 G5:4 E5:4  A5:8 G5:4 E5:4";
const char* const GreetEnd =
    "F5:2 A5:2 C6:4 A5:4 F5:4  G5:2 B5:2 D6:4 B5:4 G5:4  C6:4 G5:4 E5:4 G5:4  C6:12 r:4";
}  // namespace

XmModule GreetingsModule() {
  Song song("OBUK - greet", ChannelCount, 6, 120);
  Sound sound;
  sound.kickPunch = 0.9;
  sound.padBrightness = 0.6;
  sound.leadBrightness = 0.7;
  sound.leadPulse = 0.5;
  AddInstruments(song, sound);
  const std::vector<std::string> verse = {"C", "G", "Am", "F"};
  const std::vector<std::string> chorus = {"F", "G", "C", "Am"};
  Section s;
  // 0 s: the spinning ball.
  s.chords = verse;
  s.arp = Arpeggio::Bells;
  s.bass = BassLine::Long;
  s.padVolume = 28;
  s.fill = true;
  Arrange(song, s);
  // 8 s: the ball flies off into the tunnel; the overlays.
  s = {};
  s.chords = verse;
  s.drums = Drums::Four;
  s.bass = BassLine::Eighths;
  s.arp = Arpeggio::Sixteenths;
  s.crash = true;
  Arrange(song, s);
  s.crash = false;
  s.arp = Arpeggio::None;
  s.lead = GreetA;
  s.clap = true;
  Arrange(song, s);
  s.lead = GreetB;
  s.fill = true;
  Arrange(song, s);
  // 32 s: the greetings.
  s = {};
  s.chords = chorus;
  s.drums = Drums::Four;
  s.bass = BassLine::Rolling;
  s.arp = Arpeggio::Sixteenths;
  s.clap = true;
  s.crash = true;
  s.lead = GreetChorus;
  s.scale = CMajor;
  Arrange(song, s);
  s.crash = false;
  s.chords = verse;
  s.bass = BassLine::Eighths;
  s.lead = GreetA;
  // Emptying the scale removes the second voice, leaving the lead to sing this phrase alone.
  s.scale = {};
  Arrange(song, s);
  s.chords = {"F", "G", "C", "C"};
  s.lead = GreetEnd;
  s.scale = CMajor;
  s.fill = true;
  Arrange(song, s);
  // 56 s: winding down; the last names, then the end.
  s = {};
  s.chords = verse;
  s.drums = Drums::Half;
  s.bass = BassLine::Long;
  s.arp = Arpeggio::Bells;
  s.crash = true;
  Arrange(song, s);
  s = {};
  // One chord for all four bars: the pads are struck once and held for the full 8 s, while the
  // bass still repeats its figure in each bar.
  s.chords = {"C"};
  s.arp = Arpeggio::None;
  s.crash = true;
  s.bass = BassLine::Long;
  s.padVolume = 30;
  Arrange(song, s);
  Place(song, "greet.xm");
  return song.module;
}

std::vector<uint8_t> ComposeTitleModule() { return WriteXm(TitleModule()); }
std::vector<uint8_t> ComposeTunnelModule() { return WriteXm(TunnelModule()); }
std::vector<uint8_t> ComposeGreetingsModule() { return WriteXm(GreetingsModule()); }
