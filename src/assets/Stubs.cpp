// Placeholder until the loaders are written.
#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pcx.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
ArchiveDirectoryRecord ArchiveDirectory;
char ArchivePath[128];
bool CheckArchive(const char*) { return true; }
int64_t FindEntryOffset(const char*) { return EntryMissing; }
int64_t FindEntrySize(const char*) { return EntryMissing; }
size_t LoadArchiveFile(const char*, void*, size_t) { return 0; }
// Keeps the top 5, 6 and 5 bits of the channels: (255, 128, 8) gives 31 << 11 | 32 << 5 | 1, which
// is 0xFC01.
uint16_t Rgb565(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }
// Returns false without touching the destination, so the caller's buffer keeps the pixels it had.
bool LoadPcx(const char*, uint16_t*, size_t) { return false; }
void LoadPictureSets() {}
void LoadFontPicture() {}
void AllocFontStorage() {}
void FreeFontStorage() {}
void LoadFontBytePixels(const char*) {}
void BuildSinCosTables() {}
void BuildRotationTables() {}
void PrepareLitWater() {}
void PrepareRipple() {}
