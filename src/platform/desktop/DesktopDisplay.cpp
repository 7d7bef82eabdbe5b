// Placeholder until the backend is written.
#include "platform/Display.h"
