#pragma once
#include <cstdint>
#include <vector>

#include "writers/XmWriter.h"

// Instruments synthesized at build time. Every sample is made at SynthRate and
// carries SynthRelativeNote, so that the note C-4 plays it at its own pitch: tonal
// samples are tuned to C (a period of 128 samples, 261.3 Hz at C-4).

constexpr int32_t SynthRelativeNote = 24;                 // C-4 plays at 8363 x 4 Hz
constexpr double SynthRate = 8363.0 * 4.0;                // 33,452 Hz
constexpr int32_t SynthPeriod = 128;                      // samples per cycle of C

// Drums: one-shot samples with short volume envelopes.
XmInstrument MakeKick(const char* name, double punch, double decaySeconds);
XmInstrument MakeSnare(const char* name, double tone, double noiseDecaySeconds);
XmInstrument MakeHat(const char* name, double decaySeconds);
XmInstrument MakeCrash(const char* name);
XmInstrument MakeClap(const char* name);

// Tonal instruments: an attack whose brightness settles, then a loop.
// `brightness` 0..1 sets how many harmonics stay in the sustained tone.
XmInstrument MakeBass(const char* name, double brightness, double pulseWidth);
XmInstrument MakePad(const char* name, double brightness);
XmInstrument MakeLead(const char* name, double brightness, double pulseWidth);
XmInstrument MakePluck(const char* name, double brightness);
XmInstrument MakeBell(const char* name);
