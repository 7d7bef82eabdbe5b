// Placeholder until this family is written.
#include "content/Content.h"
void AddPaths(std::vector<ArchiveFile>&) {}
