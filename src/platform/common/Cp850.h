#pragma once
#include <cstddef>
#include <string>

// The console's code page 850 text as UTF-8 for today's terminals. Bytes below 0x80,
// line feeds included, stay as they are.
std::string Cp850ToUtf8(const char* bytes, size_t count);
