#pragma once
#include <cstdint>

// Sound output: a device that pulls interleaved 16-bit stereo samples from a callback.
// On the desktop the callback runs on the audio thread; in virtual time it is called
// with exactly one tick of samples (rate / 70 frames) per tick.
using AudioPull = void (*)(int16_t* samples, int32_t frames);

// Opens the device. Returns the sample rate in use, or 0 on failure with the reason
// in AudioError().
int32_t AudioOpen(AudioPull pull);
void AudioClose();
const char* AudioError();

// How many of the frames the pull callback has produced since AudioOpen have been heard
// by now: the device's own clock, its buffer and its latency taken into account. It never
// goes back and never passes the frames produced. 0 before AudioOpen.
int64_t AudioHeardFrames();

// Keeps the callback from running while the caller changes what it plays.
void AudioLock();
void AudioUnlock();
