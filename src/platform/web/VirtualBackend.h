#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/AudioOut.h"
#include "platform/Keyboard.h"
#include "platform/Timer.h"
#include "platform/virtual/VirtualPlatform.h"

// The virtual backend's platform functions under the names VirtualRenames.h gives them
// in the browser build. The web backend calls them in the page's test mode.
bool VirtualDisplayOpen(int32_t modeId);
bool VirtualDisplayUsable();
void VirtualDisplayClose();
void VirtualDisplayUpdate();
void VirtualDisplayToTextMode();
void VirtualTextScreenOpen();
void VirtualTextScreenShow(const uint8_t* cells);
void VirtualWaitRetrace();
bool VirtualKeyWaiting();
int32_t VirtualReadKey();
void VirtualSetCloseHandler(CloseHandler handler);
void VirtualTimerInstall(TimerCallback callback);
void VirtualTimerRemove();
int32_t VirtualAudioOpen(AudioPull pull);
void VirtualAudioClose();
const char* VirtualAudioError();
int64_t VirtualAudioHeardFrames();
void VirtualAudioLock();
void VirtualAudioUnlock();
[[noreturn]] void VirtualExitProgram(int status);
void VirtualSetFrameListenerDirect(FrameListener listener);
