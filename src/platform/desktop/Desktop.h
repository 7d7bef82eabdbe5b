#pragma once

// Settings of the desktop program, made before the show starts.

// Silent play: the music is mixed at its real pace on a null device that nobody hears,
// so that sync values, holds and looping go as with a sound card.
void DesktopSetSilent(bool silent);
