// Placeholder until this family is written.
#include "content/Content.h"
void AddPictures(std::vector<ArchiveFile>&) {}
