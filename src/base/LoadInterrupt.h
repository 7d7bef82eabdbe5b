#pragma once

// Long loads (a damaged or hostile archive can take a while to decompress) look here
// between their steps, so that a program asked to stop does not first finish them. A
// program that handles interrupts itself (the capture) installs a check that ends the
// program when one has come; without one, polling does nothing.
using LoadInterruptCheck = void (*)();
void SetLoadInterruptCheck(LoadInterruptCheck check);
void PollLoadInterrupt();
