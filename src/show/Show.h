#pragma once
#include <cstdint>

// Show control: start-up, the show sequence, the per-frame service and the end.

// The quit prompt: 0 running, 1 prompt open, 2 quit confirmed.
extern int32_t QuitState;

// "exit.pcx", 150 x 22 RGB565; pixels of 0xF81F are transparent.
constexpr uint16_t QuitOverlayKey = 0xF81F;
extern uint16_t QuitOverlay[150 * 22];

// The music's play status as the last FrameService call saw it.
extern uint32_t PlayPosition;
extern int32_t SyncValue;

[[noreturn]] void RunShow();
void StartUp();

// The part of start-up behind the loading picture: the renderer, the tables, the
// pictures, the 3D assets and the font picture, in the show's order.
void PrepareShowData();
[[noreturn]] void EndShow();

// Called once per frame by every part, after drawing and before the update:
// refreshes the play status, handles one key of the quit prompt and draws the
// prompt over the frame while it is open.
void FrameService();

// The shape every hold and most tests use: present the current frame until the
// music sends `syncValue`.
void HoldUntilSync(int32_t syncValue);
