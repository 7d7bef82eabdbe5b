#pragma once
#include <cstddef>

// The text console. Text is given in code page 850, byte for byte as the show
// writes it; the backend shows it as UTF-8. Line feeds are written as they are.
void ConsoleWrite(const char* text);
void ConsoleWriteBytes(const char* bytes, size_t count);
