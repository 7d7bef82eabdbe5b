#pragma once
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <string>
#include <vector>

// ffmpeg as the video's encoder: pictures on its standard input, sound on its descriptor
// 3, and its error lines read back. At -loglevel error ffmpeg prints only when something
// has gone wrong, and after a failed write of its output it may stop reading one stream
// while it waits for the other; so any error line counts as a failure at once, and a
// write that ffmpeg takes nothing of for a long time does too.

// On Windows the descriptor is the C runtime's: handed to ffmpeg with its standard ones
// when it starts (EncoderWindows.cpp); the pipes are handles there, descriptors elsewhere.
constexpr int EncoderAudioFd = 3;

#ifdef _WIN32
using EncoderPipe = void*;  // a HANDLE
inline EncoderPipe const NoPipe = nullptr;
using EncoderId = void*;    // the process's HANDLE
inline EncoderId const NoEncoder = nullptr;
#else
using EncoderPipe = int;
constexpr EncoderPipe NoPipe = -1;
using EncoderId = pid_t;
constexpr EncoderId NoEncoder = -1;
#endif

struct EncoderProcess {
  EncoderId pid = NoEncoder;
  EncoderPipe video = NoPipe;   // our ends of its input pipes
  EncoderPipe audio = NoPipe;
  EncoderPipe errors = NoPipe;  // the read end of its stderr
  bool failed = false;
};

// Starts the program args[0] in a process group of its own (so that Ctrl+C at the terminal
// reaches only the capture, which then ends the streams in order). False when it cannot.
// On Windows the program's command line is made from args by the C runtime's rules.
bool StartEncoder(EncoderProcess& encoder, const std::vector<std::string>& args);

// Writes all of `size` bytes to one of the encoder's inputs (encoder.video or .audio).
// `onWait` runs whenever the write waits. False, with ffmpeg's lines relayed to stderr,
// when the encoder fails, ends or stalls.
bool EncoderWrite(EncoderProcess& encoder, EncoderPipe pipe, const void* data, size_t size, void (*onWait)());

// Ends both streams and waits for ffmpeg to finish; true when it ended with status 0 and
// printed no error.
bool FinishEncoder(EncoderProcess& encoder, void (*onWait)());

// Ends ffmpeg at once (its output is then of no use) and closes the pipes.
void KillEncoder(EncoderProcess& encoder);

// Kills the running encoder, if there is one; safe in a signal handler (the id is
// forgotten before the ended process is reaped, so it is never another's).
void KillRunningEncoderFromSignal();
