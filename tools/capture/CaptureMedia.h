#pragma once
#include <cstdint>
#include <string>

// The capture's sound, video and progress: a WAV of the music as played, an MP4 made
// by ffmpeg from every frame of virtual time, and a progress line on stderr.

struct MediaOptions {
  std::string wavPath;
  std::string videoPath;
  bool rawSize = false;  // --video-size raw: 320 x 200 with a 5:6 sample aspect ratio
  int32_t fps = 0;       // --fps; 0 when not given (70 frames a second)
  bool progress = false;
};

extern MediaOptions Media;

// Option setters, in the shape of the capture's option table.
bool SetWav(const std::string& value, std::string& error);
bool SetVideo(const std::string& value, std::string& error);
bool SetVideoSize(const std::string& value, std::string& error);
bool SetFps(const std::string& value, std::string& error);
bool SetProgress(const std::string& value, std::string& error);

// Checks the options together once they are parsed (`ticksPerFrame` as given) and makes
// the file paths absolute, in the folder the user started in; false with a reason in
// `error`. ffmpeg must be on the PATH for --video.
bool CheckMediaOptions(int32_t ticksPerFrame, std::string& error);

// The frame rate of the capture: --fps, or 70.
int32_t CaptureFps();

// The full path of the ffmpeg program on the PATH, empty when there is none.
std::string FindOnPath(const std::string& program);

// Opens the files and ffmpeg and installs the audio listener; call just before the show
// runs (CheckMediaOptions has made the paths absolute). False with a message printed
// when a file cannot be opened.
bool StartMedia();

// Every picture the screen shows (the capture's frame listener passes it on).
void MediaFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height);

// Ends the files at the last tick of virtual time and prints their paths. True when
// every requested file was written.
bool FinishMedia();

// Clears the progress line from the terminal before another line goes to stderr.
void ClearProgress();

// Shows the last figures on the progress line, when there is one, and ends it.
void EndProgress();
