#include "show/Show.h"

// The show takes no arguments: it reads its data from the current folder.
int main() { RunShow(); }
