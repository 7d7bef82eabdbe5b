#pragma once
#include <cstdint>

// The text-mode menu that picks the output pixel format; returns its ModeId.
int32_t OutputModeMenu();
