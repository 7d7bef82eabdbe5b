#pragma once
#include <cstdint>
#include <string>

// The capture's sound, video and progress: a WAV of the music as played, an MP4 made
// by ffmpeg from every frame of virtual time, and a progress line on stderr. Both files
// cover the clip (--from, --to) or the whole run.

struct MediaOptions {
  std::string wavPath;   // as given; CheckMediaOptions makes it absolute
  std::string videoPath;
  bool rawSize = false;  // --video-size raw: 320 x 200 with a 5:6 sample aspect ratio
  int32_t fps = 0;       // --fps; 0 when not given (70 frames a second)
  bool progress = false;
  uint64_t fromTick = 0;  // the clip's first tick (a frame's tick: CheckMediaOptions aligns it)
  uint64_t toTick = 0;    // the tick the clip ends before; 0: the end of the run
};

extern MediaOptions Media;

// Option setters, in the shape of the capture's option table.
bool SetWav(const std::string& value, std::string& error);
bool SetVideo(const std::string& value, std::string& error);
bool SetVideoSize(const std::string& value, std::string& error);
bool SetFps(const std::string& value, std::string& error);
bool SetProgress(const std::string& value, std::string& error);

// Checks the options together once they are parsed (`ticksPerFrame` as given): the
// targets must be regular files or new names (so a device or a folder is refused before
// anything runs), ffmpeg must be on the PATH for --video. Moves the clip's start to the
// first frame at or after it. False with a reason in `error`.
bool CheckMediaOptions(int32_t ticksPerFrame, std::string& error);

// The frame rate of the capture: --fps, or 70.
int32_t CaptureFps();

// The full path of the ffmpeg program on the PATH, empty when there is none.
std::string FindOnPath(const std::string& program);

// Catches Ctrl+C and SIGTERM, opens the temporary files and ffmpeg and installs the
// audio listener; call just before the show runs. False with a message printed when a
// file cannot be made.
bool StartMedia();

// Every picture the screen shows (the capture's frame listener passes it on). Ends the
// program with status 130 once an interrupt has come.
void MediaFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height);

// An output that cannot be written: prints the message and ends the program with
// status 2, unless the files are being finished already (the failure is then only noted).
void OutputFailed(const std::string& message);
bool OutputsFailed();

// The program is ending (its exit hook runs): from here on a failure is only noted.
void BeginFinishing();

// Ends the files at the last tick of virtual time (or of the clip): with `keep`, puts them
// in place and prints their paths; otherwise removes what was made. True when every
// requested file was written.
bool FinishMedia(bool keep);

// Clears the progress line from the terminal before another line goes to stderr.
void ClearProgress();

// Shows the last figures on the progress line, when there is one, and ends it.
void EndProgress();
