// Placeholder until the display kit is written.
#include "platform/Display.h"
