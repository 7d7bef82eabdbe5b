// Placeholder until this family is written.
#include "content/Content.h"
void AddFonts(std::vector<ArchiveFile>&) {}
