#include "show/OutputModeMenu.h"
#include "platform/Display.h"
// Placeholder until the menu is written: the recommended format.
int32_t OutputModeMenu() { return ModeRgb565; }
