#pragma once
// Force-included into the virtual backend when it is compiled into the browser build:
// its platform functions take Virtual names, so that the web backend can link it beside
// its own and follow its rules in the page's test mode. VirtualBackend.h declares them.
#define DisplayOpen VirtualDisplayOpen
#define DisplayUsable VirtualDisplayUsable
#define DisplayClose VirtualDisplayClose
#define DisplayUpdate VirtualDisplayUpdate
#define DisplayToTextMode VirtualDisplayToTextMode
#define TextScreenOpen VirtualTextScreenOpen
#define TextScreenShow VirtualTextScreenShow
#define WaitRetrace VirtualWaitRetrace
#define KeyWaiting VirtualKeyWaiting
#define ReadKey VirtualReadKey
#define SetCloseHandler VirtualSetCloseHandler
#define ConsoleWriteBytes VirtualConsoleWriteBytes
#define ConsoleWrite VirtualConsoleWrite
#define TimerInstall VirtualTimerInstall
#define TimerRemove VirtualTimerRemove
#define AudioOpen VirtualAudioOpen
#define AudioClose VirtualAudioClose
#define AudioError VirtualAudioError
#define AudioHeardFrames VirtualAudioHeardFrames
#define AudioLock VirtualAudioLock
#define AudioUnlock VirtualAudioUnlock
#define ExitProgram VirtualExitProgram
// The web backend puts its own listener in between to show the pictures in the page.
#define VirtualSetFrameListener VirtualSetFrameListenerDirect
