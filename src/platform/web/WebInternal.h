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
// The show's events (ShowEvent's values).
void obuk_show_event(int32_t event, const char* name, int32_t value);
}

// Milliseconds on the page's steady clock.
double WebNow();

// Runs the timer callback for the ticks that are due and tops up the audio.
void WebPump();

// Keys from the page enter the keyboard buffer.
void WebPushKey(int32_t code);

// A module has just started; its first sample is the next frame pulled.
void WebNoteMusicStart();
