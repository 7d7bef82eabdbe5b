/*
 * Computes the waveforms of the drums and tonal instruments and packs them as XM instruments. The
 * drum makers fill a wave sample by sample and hand it to OneShot, which fades its end; the tonal
 * makers describe harmonic strengths to Additive, which renders an attack followed by a loop. Both
 * paths scale through ToSample and finish in Instrument, together with a volume envelope. Noise is
 * created inside each drum maker from a fixed seed, so the result depends on neither the order of
 * calls nor the other instruments.
 */
#include "content/Synth.h"
#include "base/ExactMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The builder's own noise source (not the show's generator).
struct Noise {
  uint32_t state;
  // The shifts and XORs in Next would keep a zero state at zero for good; setting the lowest bit
  // rules that out.
  explicit Noise(uint32_t seed) : state(seed | 1u) {}
  // The state runs from 1 to 2^32 - 1, so the result lies strictly between -1 and 1; a state of
  // 2^31 gives 0.
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Scales the wave so that its largest value is `peak` of full scale.
std::vector<int16_t> ToSample(const std::vector<double>& wave, double peak) {
  // The small floor keeps the division below defined for a silent wave, which then stays silent.
  double top = 1e-9;
  for (const double v : wave) top = std::max(top, std::fabs(v));
  std::vector<int16_t> out(wave.size());
  for (size_t i = 0; i < wave.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(wave[i] / top * peak, -1.0, 1.0) * 32767.0));
  return out;
}

// Points are pairs of tick and level, 0 to 64, in rising tick order. With a sustain point the
// envelope waits there until the key is released; without one it runs to its end by itself, as the
// drums need.
XmEnvelope Envelope(std::vector<std::pair<uint16_t, uint16_t>> points, int sustainPoint = -1) {
  XmEnvelope e;
  e.points = std::move(points);
  e.enabled = true;
  if (sustainPoint >= 0) {
    e.sustain = true;
    e.sustainPoint = static_cast<uint8_t>(sustainPoint);
  }
  return e;
}

// The relative note is set here for every instrument, which ties all samples to SynthRate.
// `fadeout` is how fast the volume falls after key-off, and larger is faster.
XmInstrument Instrument(const char* name, XmSample sample, XmEnvelope volume, uint16_t fadeout) {
  XmInstrument instrument;
  instrument.name = name;
  sample.name = name;
  sample.relativeNote = SynthRelativeNote;
  instrument.samples.push_back(std::move(sample));
  instrument.volumeEnvelope = std::move(volume);
  instrument.fadeout = fadeout;
  return instrument;
}

// The wave is taken by value, so the fade changes only this copy.
XmSample OneShot(std::vector<double> wave, double peak, uint8_t volume) {
  // A short fade at the end, so that the sample stops without a click.
  const size_t fade = std::min<size_t>(256, wave.size());
  // Counts back from the end: the last sample is multiplied by 0, the one 128 before it by a half.
  // A wave shorter than 256 samples fades over its whole length.
  for (size_t i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
  XmSample s;
  s.data = ToSample(wave, peak);
  s.volume = volume;
  return s;
}

// A tone made of harmonics of the 128-sample period. Each voice runs `cycles` whole
// cycles per loop of `loopLength` samples (detuned voices use neighbouring counts),
// so the loop closes exactly. The first `attackLoops` loops carry the attack: the
// harmonics start at `startGain(h)` and settle to `gain(h)`.
template <typename Gain, typename StartGain>
XmSample Additive(const std::vector<int32_t>& voiceCycles, int32_t loopLength, int32_t attackLoops, double settleSeconds,
                  Gain gain, StartGain startGain, double peak, uint8_t volume) {
  // One more loop than the attack needs: the last stretch is the part that repeats.
  const int32_t total = loopLength * (attackLoops + 1);
  std::vector<double> wave(static_cast<size_t>(total), 0.0);
  const double nyquistGuard = 7000.0;  // keep harmonics low enough to play two octaves up
  // The attack's envelope is the same for every harmonic: worked out once.
  const int32_t attack = loopLength * attackLoops;
  std::vector<double> settle(static_cast<size_t>(std::max(attack, 0)));
  for (int32_t n = 0; n < attack; ++n) settle[static_cast<size_t>(n)] = ExactExp(-(static_cast<double>(n) / SynthRate) / settleSeconds);
  for (const int32_t cycles : voiceCycles) {
    const double f0 = static_cast<double>(cycles) * SynthRate / static_cast<double>(loopLength);
    // For one cycle in 128 samples f0 is 261.3 Hz, so 7000 / 261.3 leaves 26 harmonics. The
    // fundamental is kept however high f0 is.
    const int32_t harmonics = std::max(1, static_cast<int32_t>(nyquistGuard / f0));
    for (int32_t h = 1; h <= harmonics; ++h) {
      const double g = gain(h), g0 = startGain(h);
      // Both gains must be negligible to skip a harmonic, because some, like the bell's fifth,
      // sound only in the attack.
      if (std::fabs(g) < 1e-5 && std::fabs(g0) < 1e-5) continue;
      // h and cycles are whole numbers, so the phase turns a whole number of times per loop and
      // the sample after the loop's end equals its first.
      const double step = 2 * Pi * static_cast<double>(h) * static_cast<double>(cycles) / static_cast<double>(loopLength);
      const double phase = static_cast<double>(h * 7 + cycles) * 0.37;  // spread the phases a little
      for (int32_t n = 0; n < total; ++n) {
        double a = g;
        if (n < attack) {
          const double k = settle[static_cast<size_t>(n)];
          // The attack must have settled by the loop start for the loop to close.
          const double fade = std::max(0.0, 1.0 - static_cast<double>(n) / static_cast<double>(attack));
          // Starts at g0 and reaches g where the loop begins. The exponential alone wouldn't get
          // there: the pad's attack lasts 0.49 s with a 0.2 s settling time, which leaves about 9%
          // of the difference.
          a = g + (g0 - g) * k * fade;
        }
        wave[static_cast<size_t>(n)] += a * ExactSin(step * static_cast<double>(n) + phase);
      }
    }
  }
  XmSample s;
  s.data = ToSample(wave, peak);
  s.volume = volume;
  // Type 1 is a forward loop. Its start and length are counted in samples here, and the loop
  // begins right after the attack.
  s.loopType = 1;
  s.loopStart = static_cast<uint32_t>(loopLength * attackLoops);
  s.loopLength = static_cast<uint32_t>(loopLength);
  return s;
}

// `cutoff` is a harmonic number, not a frequency: the gain is one half at h = cutoff and 1/17 at
// twice that.
double LowPass(int32_t h, double cutoff) { return 1.0 / (1.0 + ExactPow(static_cast<double>(h) / cutoff, 4.0)); }
double Saw(int32_t h) { return 1.0 / static_cast<double>(h); }
// The width decides which harmonics vanish: at 0.5 the even ones do, which is a square wave.
double Pulse(int32_t h, double width) { return ExactSin(Pi * static_cast<double>(h) * width) / static_cast<double>(h); }

}  // namespace

// The wave lasts 4.5 decay times, when about 1% of the level is left.
XmInstrument MakeKick(const char* name, double punch, double decaySeconds) {
  const int32_t length = static_cast<int32_t>(SynthRate * decaySeconds * 4.5);
  std::vector<double> wave(static_cast<size_t>(length));
  Noise noise(11);
  double phase = 0;
  for (int32_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / SynthRate;
    // With punch 1 the pitch drops from 264 Hz towards 44 Hz.
    const double f = 44.0 + (100.0 + 120.0 * punch) * ExactExp(-t / 0.035);
    // The phase is summed step by step because the frequency changes; sin(2 * Pi * f * t) would
    // bend the pitch wrongly.
    phase += 2 * Pi * f / SynthRate;
    double v = ExactSin(phase) * ExactExp(-t / decaySeconds);
    // A noise click in the first 3 ms, fading linearly to nothing and scaled by `punch`.
    if (t < 0.003) v += noise.Next() * 0.5 * (1 - t / 0.003) * punch;
    wave[static_cast<size_t>(n)] = ExactTanh(1.8 * v);
  }
  return Instrument(name, OneShot(wave, 0.95, 64), Envelope({{0, 64}, {4, 60}, {40, 0}}), 0);
}

XmInstrument MakeSnare(const char* name, double tone, double noiseDecaySeconds) {
  const int32_t length = static_cast<int32_t>(SynthRate * (noiseDecaySeconds * 5 + 0.02));
  std::vector<double> wave(static_cast<size_t>(length));
  Noise noise(23);
  double low = 0, previous = 0, phase = 0;
  for (int32_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / SynthRate;
    // The drum's body glides from 240 Hz down to 180 Hz.
    phase += 2 * Pi * (180.0 + 60.0 * ExactExp(-t / 0.01)) / SynthRate;
    // The body has its own 45 ms decay; `noiseDecaySeconds` shapes only the rattle, and `tone`
    // sets the balance between them.
    const double body = ExactSin(phase) * ExactExp(-t / 0.045) * tone;
    const double white = noise.Next();
    low += (white - low) * 0.5;  // a gentle low-pass, then a high-pass below
    const double band = low - previous;
    previous = low;
    wave[static_cast<size_t>(n)] = body + band * 1.6 * ExactExp(-t / noiseDecaySeconds);
  }
  return Instrument(name, OneShot(wave, 0.9, 64), Envelope({{0, 64}, {6, 50}, {36, 0}}), 0);
}

XmInstrument MakeHat(const char* name, double decaySeconds) {
  const int32_t length = static_cast<int32_t>(SynthRate * decaySeconds * 5);
  std::vector<double> wave(static_cast<size_t>(length));
  Noise noise(37);
  static const double metal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double p1 = 0, p2 = 0;
  for (int32_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / SynthRate;
    double v = noise.Next() * 0.6;
    // Six square waves at four times the listed frequencies, 821 Hz to 3200 Hz, with no common
    // period, give the metallic part.
    for (const double f : metal) v += (std::fmod(t * f * 4.0, 1.0) < 0.5 ? 0.12 : -0.12);
    // Two differences: a steep high-pass that leaves the hiss.
    const double d1 = v - p1;
    p1 = v;
    const double d2 = d1 - p2;
    p2 = d1;
    wave[static_cast<size_t>(n)] = d2 * ExactExp(-t / decaySeconds);
  }
  // Turns five decay times into envelope ticks at 48 a second, the tick rate at 120 BPM: a decay
  // of 0.05 s ends at tick 12. The lower bound keeps the second point after the first.
  const uint16_t end = static_cast<uint16_t>(std::clamp(decaySeconds * 5 * 48, 4.0, 300.0));
  return Instrument(name, OneShot(wave, 0.8, 64), Envelope({{0, 64}, {end, 0}}), 0);
}

XmInstrument MakeCrash(const char* name) {
  const int32_t length = static_cast<int32_t>(SynthRate * 2.2);
  std::vector<double> wave(static_cast<size_t>(length));
  Noise noise(41);
  double p1 = 0, lp = 0;
  for (int32_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / SynthRate;
    const double v = noise.Next();
    lp += (v - lp) * 0.7;
    const double d = lp - p1;
    p1 = lp;
    // Two decays at once: a 50 ms accent over a tail that falls ten times more slowly.
    wave[static_cast<size_t>(n)] = d * (ExactExp(-t / 0.5) * 0.8 + ExactExp(-t / 0.05) * 0.4);
  }
  return Instrument(name, OneShot(wave, 0.8, 64), Envelope({{0, 64}, {20, 44}, {100, 0}}), 0);
}

XmInstrument MakeClap(const char* name) {
  const int32_t length = static_cast<int32_t>(SynthRate * 0.5);
  std::vector<double> wave(static_cast<size_t>(length));
  Noise noise(53);
  double a = 0, b = 0;
  for (int32_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / SynthRate;
    const double v = noise.Next();
    a += (v - a) * 0.35;
    b += (v - b) * 0.08;
    // Two low-passes follow the same noise at different speeds; their difference keeps the band
    // between them.
    const double band = a - b;
    double env = ExactExp(-std::max(0.0, t - 0.022) / 0.11);
    for (int32_t k = 0; k < 3; ++k) {
      const double burst = t - 0.009 * k;
      if (burst >= 0 && burst < 0.009) env = std::max(env, ExactExp(-burst / 0.003));
    }
    wave[static_cast<size_t>(n)] = band * env;
  }
  return Instrument(name, OneShot(wave, 0.85, 64), Envelope({{0, 64}, {30, 0}}), 0);
}

XmInstrument MakeBass(const char* name, double brightness, double pulseWidth) {
  // Brightness 0.5 puts the cutoff at harmonic 7. The attack starts with it three times higher, at
  // 21, and darkens into the loop.
  const double cutoff = 2.0 + 10.0 * brightness;
  XmSample s = Additive(
      {1}, SynthPeriod, 48, 0.05,
      [&](int32_t h) { return (0.6 * Saw(h) + 0.6 * Pulse(h, pulseWidth)) * LowPass(h, cutoff) + (h == 1 ? 0.5 : 0.0); },
      [&](int32_t h) { return (0.6 * Saw(h) + 0.6 * Pulse(h, pulseWidth)) * LowPass(h, cutoff * 3) + (h == 1 ? 0.5 : 0.0); },
      0.9, 46);
  // Sustain point 2 is the third point: a held note rests at level 44 from tick 30.
  return Instrument(name, std::move(s), Envelope({{0, 64}, {6, 52}, {30, 44}, {200, 30}}, 2), 2400);
}

XmInstrument MakePad(const char* name, double brightness) {
  const double cutoff = 3.0 + 12.0 * brightness;
  // 128 periods, because detuning needs whole cycle counts: 127 and 129 differ from 128 by one
  // cycle per loop, so the voices beat about twice a second.
  const int32_t loop = SynthPeriod * 128;
  // Three saws, the outer two 13.5 cents away: a slow chorus.
  XmSample s = Additive(
      {127, 128, 129}, loop, 1, 0.2, [&](int32_t h) { return Saw(h) * LowPass(h, cutoff); },
      [&](int32_t h) { return Saw(h) * LowPass(h, cutoff * 0.5); }, 0.75, 48);
  // Unlike the other instruments, the pad swells from silence, over 24 ticks, while its harmonics
  // open up from half the cutoff.
  return Instrument(name, std::move(s), Envelope({{0, 0}, {24, 64}, {60, 52}, {200, 40}}, 2), 900);
}

XmInstrument MakeLead(const char* name, double brightness, double pulseWidth) {
  const double cutoff = 4.0 + 14.0 * brightness;
  // The long loop makes room for a second voice one cycle faster than the first.
  const int32_t loop = SynthPeriod * 128;
  XmSample s = Additive(
      {128, 129}, loop, 1, 0.06, [&](int32_t h) { return Pulse(h, pulseWidth) * LowPass(h, cutoff); },
      [&](int32_t h) { return Pulse(h, pulseWidth) * LowPass(h, cutoff * 2); }, 0.8, 64);
  return Instrument(name, std::move(s), Envelope({{0, 64}, {5, 54}, {24, 46}, {160, 36}}, 2), 1600);
}

XmInstrument MakePluck(const char* name, double brightness) {
  // Brightness 0.5 gives 10 here, so the tone falls from a cutoff of 25 to 4 as it settles.
  const double cutoff = 3.0 + 14.0 * brightness;
  XmSample s = Additive(
      {1}, SynthPeriod, 96, 0.04, [&](int32_t h) { return Pulse(h, 0.3) * LowPass(h, cutoff * 0.4); },
      [&](int32_t h) { return Pulse(h, 0.3) * LowPass(h, cutoff * 2.5); }, 0.8, 48);
  // No sustain point: the note dies by tick 70 even while the key is held.
  return Instrument(name, std::move(s), Envelope({{0, 64}, {4, 40}, {16, 18}, {40, 6}, {70, 0}}), 800);
}

XmInstrument MakeBell(const char* name) {
  // Harmonics 1, 2, 3, 4.2-like partials are not periodic; use 1, 2, 3, 5, 8 with
  // fast decay of the upper ones for a glassy bell that still loops.
  XmSample s = Additive(
      {1}, SynthPeriod, 128, 0.08,
      [](int32_t h) { return h == 1 ? 1.0 : (h == 2 ? 0.25 : 0.0); },
      [](int32_t h) { return h == 1 ? 1.0 : h == 2 ? 0.6 : h == 3 ? 0.4 : h == 5 ? 0.35 : h == 8 ? 0.25 : 0.0; }, 0.8, 44);
  // The loop carries just harmonics 1 and 2; the envelope ends the note at tick 140.
  return Instrument(name, std::move(s), Envelope({{0, 64}, {10, 40}, {60, 16}, {140, 0}}), 600);
}
