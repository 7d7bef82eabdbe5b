#pragma once

// Opens a file for reading only when it is a regular file. A FIFO, a device or a folder
// given as a data file would block the open or the first read for as long as nobody
// writes to it, or feed endless bytes; none of them is data. The open itself does not
// wait (it is non-blocking), and the type is taken from the descriptor it gave, so a
// name swapped for something else in between is still caught.
// Returns the descriptor, ready for blocking reads, or -1: with `notRegular` set when
// the name exists but is not a regular file, clear when it cannot be opened at all.
int OpenRegularFile(const char* fileName, bool& notRegular);
