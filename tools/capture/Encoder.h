#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// ffmpeg as the video's encoder: pictures on its standard input, sound on its descriptor
// 3, and its error lines read back. At -loglevel error ffmpeg prints only when something
// has gone wrong, and after a failed write of its output it may stop reading one stream
// while it waits for the other; so any error line counts as a failure at once, and a
// write that ffmpeg takes nothing of for a long time does too.

constexpr int EncoderAudioFd = 3;

struct EncoderProcess {
  pid_t pid = -1;
  int video = -1;   // our ends of its input pipes
  int audio = -1;
  int errors = -1;  // the read end of its stderr
  bool failed = false;
};

// Starts the program args[0] in a process group of its own (so that Ctrl+C at the terminal
// reaches only the capture, which then ends the streams in order). False when it cannot.
bool StartEncoder(EncoderProcess& encoder, const std::vector<std::string>& args);

// Writes all of `size` bytes to one of the encoder's inputs (encoder.video or .audio).
// `onWait` runs whenever the write waits. False, with ffmpeg's lines relayed to stderr,
// when the encoder fails, ends or stalls.
bool EncoderWrite(EncoderProcess& encoder, int fd, const void* data, size_t size, void (*onWait)());

// Ends both streams and waits for ffmpeg to finish; true when it ended with status 0 and
// printed no error.
bool FinishEncoder(EncoderProcess& encoder, void (*onWait)());

// Ends ffmpeg at once (its output is then of no use) and closes the pipes.
void KillEncoder(EncoderProcess& encoder);

// Kills the running encoder, if there is one; safe in a signal handler (the id is
// forgotten before the ended process is reaped, so it is never another's).
void KillRunningEncoderFromSignal();
