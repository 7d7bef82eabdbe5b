#pragma once
#include <cstdint>

// What the web backend's files share. The backend has two sets of rules: real time (the
// page's clock, its keys, Web Audio) for people who watch, and the virtual backend's
// (the page's test mode), which it links under Virtual names (VirtualBackend.h).

enum class WebRules { RealTime, Virtual };

struct WebState {
  WebRules rules = WebRules::RealTime;
  double lastYield = 0;  // virtual rules: when the page last had the thread (ms)
};

extern WebState Web;

// The page's side, in library_obuk.js. Pixels are RGBA bytes (R first), row after row.
extern "C" {
// A picture of the show, of the text screen, or the text screen as it opens (blank).
enum WebPictureKind : int32_t { WebShowPicture = 0, WebTextPicture = 1, WebBlankTextPicture = 2 };
void obuk_present(const uint32_t* rgba, int32_t width, int32_t height, int32_t kind);
void obuk_text_mode();
void obuk_console(const char* utf8, int32_t length);
// Sleeps until the page draws its next frame (or a short while, when it draws none).
void obuk_wait_frame();
// Lets the page run its events and comes straight back.
void obuk_yield();
// The rate the music is mixed at, 0 when the page has no sound output.
int32_t obuk_audio_rate();
// The page's audio clock in sample frames: now, and the frame the listener hears now.
// It is the audio context's clock while the context runs and the wall clock while it
// does not (sound blocked or suspended), so the show never waits for a silent output.
double obuk_audio_now_frame();
double obuk_audio_heard_frame();
// Interleaved 16-bit stereo frames to be played from clock frame `atFrame` on.
void obuk_audio_push(const int16_t* samples, int32_t frames, double atFrame);
void obuk_audio_stop();
// Drops what was pushed for clock frames from `atFrame` on.
void obuk_audio_cut(double atFrame);
// What the page's pointer controls act on now: nothing, the output-mode menu, the show,
// or the show with its quit prompt open.
enum WebScene : int32_t { WebNoScene = 0, WebMenuScene = 1, WebShowScene = 2, WebPromptScene = 3 };
void obuk_scene(int32_t scene);
// The clock frame at which the module that has just started plays its first sample.
void obuk_music_placed(double atFrame);
// The show's events (ShowEvent's values), and under the virtual rules the frames of a
// part that has ended with the median time between them.
void obuk_show_event(int32_t event, const char* name, int32_t value);
void obuk_part_frames(const char* name, int32_t frames, float medianMs);
}

// Milliseconds on the page's steady clock.
double WebNow();

// Real time: runs the timer callback for the ticks that are due and tops up the audio.
void WebPump();

// Virtual rules: shows the latest picture and lets the page run, about ten times a
// second of real time, so that the page stays alive while the show runs flat out.
void WebMaybeYield();

// Real time: keys from the page enter the keyboard buffer.
void WebPushKey(int32_t code);

// Real time: a module has just started; its first sample is the next frame pulled.
void WebNoteMusicStart();

// Under the virtual rules, every picture the screen shows passes here.
void WebFrameShown();
