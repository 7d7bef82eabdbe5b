// Placeholder until this family is written.
#include "content/Content.h"
void AddRelief(std::vector<ArchiveFile>&) {}
