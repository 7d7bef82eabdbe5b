#include "effects/Parts.h"
// Placeholder until the part is written.
void RunGreetings() {}
