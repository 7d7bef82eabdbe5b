// Placeholder until the music kit is written.
#include "music/Music.h"
