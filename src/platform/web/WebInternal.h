#pragma once
#include <cstdint>

// What the web backend's files share: the show in real time on the page's clock, its
// keys and Web Audio. (The page's test mode is the capture program, a module of its own.)

// The page's side, in library_obuk.js. Pixels are RGBA bytes (R first), row after row.
extern "C" {
// A picture of the show, of the text screen, or the text screen as it opens (blank).
enum WebPictureKind : int32_t { WebShowPicture = 0, WebTextPicture = 1, WebBlankTextPicture = 2 };
void obuk_present(const uint32_t* rgba, int32_t width, int32_t height, int32_t kind);
void obuk_text_mode();
void obuk_console(const char* utf8, int32_t length);
// Sleeps until the page draws its next frame (or a short while, when it draws none).
void obuk_wait_frame();
// The audio context's rate, 0 when the page has none.
int32_t obuk_audio_rate();
// The context's clock in sample frames: now, and the frame the listener hears now.
double obuk_audio_now_frame();
double obuk_audio_heard_frame();
// Interleaved 16-bit stereo frames to be played from context frame `atFrame` on.
void obuk_audio_push(const int16_t* samples, int32_t frames, double atFrame);
void obuk_audio_stop();
// The show's events (ShowEvent's values).
void obuk_show_event(int32_t event, const char* name, int32_t value);
}

// Milliseconds on the page's steady clock.
double WebNow();

// Runs the timer callback for the ticks that are due and tops up the audio.
void WebPump();

// Keys from the page enter the keyboard buffer.
void WebPushKey(int32_t code);
