// Placeholder until this family is written.
#include "content/Content.h"
void AddModels(std::vector<ArchiveFile>&) {}
