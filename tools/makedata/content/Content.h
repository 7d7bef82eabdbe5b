#pragma once
#include <cstdint>
#include <vector>

#include "writers/ArchiveWriter.h"

// The show's own data, made in code. Each family adds its entries to the archive.
void AddPictures(std::vector<ArchiveFile>& files);
void AddFonts(std::vector<ArchiveFile>& files);
void AddRelief(std::vector<ArchiveFile>& files);
void AddModels(std::vector<ArchiveFile>& files);
void AddPaths(std::vector<ArchiveFile>& files);

// The three music modules.
std::vector<uint8_t> ComposeTitleModule();     // "tsss.xm"
std::vector<uint8_t> ComposeTunnelModule();    // "gosub2.xm"
std::vector<uint8_t> ComposeGreetingsModule(); // "greet.xm"
