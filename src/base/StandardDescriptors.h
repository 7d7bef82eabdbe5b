#pragma once

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes one of their numbers and receives console text by mistake.
// Call it first in main. False when one could not be filled (the program should then
// stop: its files are not safe).
bool KeepStandardDescriptorsOpen();
