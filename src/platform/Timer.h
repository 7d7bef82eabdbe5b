#pragma once

// A periodic timer at 70 Hz. The callback runs beside the show's thread on the desktop
// (so it must only touch atomics); in virtual time it runs once per tick.
using TimerCallback = void (*)();
void TimerInstall(TimerCallback callback);
void TimerRemove();
