/*
 * Drives the show from start-up to process exit. Start-up checks the archive, runs the text menu
 * and opens the display; the slow preparation then happens behind a loading picture. The parts
 * follow in a fixed order, and two of the steps are still pictures held until the music reaches a
 * sync value. SyncValue is refreshed by FrameService, so a hold can end only while that call keeps
 * running. Both the end of the sequence and the window's close button leave through EndShow, where
 * QuitState picks the farewell line.
 */
#include <cstring>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pcx.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "base/ShowEvents.h"
#include "effects/MeshRenderer.h"
#include "effects/Parts.h"
#include "effects/TunnelTable.h"
#include "engine3d/Scenes.h"
#include "music/Music.h"
#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/Exit.h"
#include "platform/Keyboard.h"
#include "show/OutputModeMenu.h"
#include "show/Show.h"

namespace {

// Console texts in code page 850: 0xFE is the small square, 0x84 a-umlaut,
// 0x86 a-ring, 0xEF the acute accent.
constexpr char CheckingLine[] = "\xFE Checking obuk.dat [";
constexpr char CheckFailed[] = "v] ERROR!\n";
constexpr char CheckPassed[] = "X]\n";
constexpr char DisplayErrorMessage[] = "N\x84hopps... skit i det d\x86!!(PTC error!!!\n)";
constexpr char QuitLine[] = "EJECT EJECT EJECT\n";
constexpr char EndLine[] = "Well that\xEFs all folks\n";

// The window's close button is a confirmed quit.
void CloseWindowAsQuit() {
  // Set before EndShow, which reads it to print the quit line instead of the normal ending.
  QuitState = 2;
  EndShow();
}

[[noreturn]] void DisplayError(const char* message) {
  DisplayClose();
  ConsoleWrite("ptc error: ");
  ConsoleWrite(message);
  ConsoleWrite("\n");
  ExitProgram(1);
}

// Tries the chosen mode first and falls back to ModeVirtual16 if the display is not usable; a
// second failure ends the program. The surface is RGB565 whichever mode was opened, so the drawing
// code can write 16-bit pixels.
void OpenDisplay(int32_t modeId) {
  DisplayOpen(modeId);
  if (!DisplayUsable()) {
    if (!DisplayOpen(ModeVirtual16)) DisplayError(DisplayErrorMessage);
  }
  DisplayCreateSurface(ModeRgb565);
}

// A part that leaves through EndShow does not return here, so its PartStart then has no matching
// PartEnd.
template <typename Part>
void RunPart(const char* name, Part part) {
  ReportShowEvent(ShowEvent::PartStart, name);
  part();
  ReportShowEvent(ShowEvent::PartEnd, name);
}

void HoldPicture(const char* name, int32_t syncValue) {
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  DisplayUnlock();
  if (name) {
    LoadPcx(name, frame, FramePixels);
  } else {
    // A null name gives a black frame, since 0 is black in RGB565. memset counts bytes, hence the
    // factor.
    std::memset(frame, 0, FramePixels * sizeof(uint16_t));
  }
  DisplayUpdate();
  HoldUntilSync(syncValue);
}

}  // namespace

// The frame is presented before the test, so one update happens even when the value already
// matches.
void HoldUntilSync(int32_t syncValue) {
  for (;;) {
    DisplayUnlock();
    FrameService();
    DisplayUpdate();
    if (SyncValue == syncValue) return;
  }
}

void StartUp() {
  SetCloseHandler(CloseWindowAsQuit);
  ConsoleWrite(CheckingLine);
  if (!CheckArchive("obuk.dat")) {
    ConsoleWrite(CheckFailed);
    ExitProgram(0);
  }
  ConsoleWrite(CheckPassed);
  AllocFontStorage();
  LoadFontBytePixels("obuk.bft");
  LoadPcx("exit.pcx", QuitOverlay, sizeof QuitOverlay / sizeof QuitOverlay[0]);
  const int32_t modeId = OutputModeMenu();
  OpenDisplay(modeId);

  auto* frame = static_cast<uint16_t*>(DisplayLock());
  DisplayUnlock();
  LoadPcx("load1.pcx", frame, FramePixels);
  DisplayUpdate();

  PrepareShowData();
  StartMusic("tsss.xm");
}

// The clip bounds are inclusive: 319 and 199 are the last column and row of 320 x 200.
void PrepareShowData() {
  InitRenderer(320, 200);
  ClearDepth();
  SetViewport(320, 200);
  SetClip(0, 0, 319, 199, 40);
  BuildRotationTables();
  LoadPictureSets();
  BuildTunnelTable(10000.0f, 4.0f);
  PrepareLitWater();
  PrepareRipple();
  Load3DAssets();
  LoadFontPicture();
  BuildSinCosTables();
}

void RunShow() {
  StartUp();
  RunPart("RunRippleTitle", RunRippleTitle);
  RunPart("RunRotoLayers", RunRotoLayers);
  RunPart("Run3DScenes", Run3DScenes);
  RunPart("RunLitWater", [] { RunLitWater(7); });
  RunPart("hold 149", [] { HoldPicture("quil000.pcx", 149); });
  // The switch comes after the hold on 149, which therefore still waits on the first track; the
  // hold on 153 waits on "greet.xm".
  SwitchMusic("gosub2.xm");
  RunPart("RunFogTunnel", RunFogTunnel);
  SwitchMusic("greet.xm");
  RunPart("RunSphereTunnel", RunSphereTunnel);
  RunPart("RunGreetings", RunGreetings);
  RunPart("hold 153", [] { HoldPicture(nullptr, 153); });
  EndShow();
}

void EndShow() {
  StopMusic();
  DisplayToTextMode();
  ConsoleWrite(QuitState == 2 ? QuitLine : EndLine);
  FreeFontStorage();
  ExitProgram(0);
}
