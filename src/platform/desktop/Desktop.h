#pragma once

#ifdef _WIN32
// SDL's WinMain (SDL2main) is the windowed program's entry: it calls main, which this
// header renames to SDL_main, with the command line as UTF-8.
#include <SDL_main.h>
#endif

// Settings of the desktop program, made before the show starts.

// Silent play: the music is mixed at its real pace on a null device that nobody hears,
// so that sync values, holds and looping go as with a sound card.
void DesktopSetSilent(bool silent);
