#pragma once
#include <cstdint>

// The 80 x 50 colour text screen of the output-mode menu: cells of (character,
// attribute), row after row, 160 bytes a row, 8,000 bytes in all. The attribute
// holds the foreground colour in bits 0-3, the background in bits 4-6 and blink in bit 7.

constexpr int32_t TextColumns = 80;
constexpr int32_t TextRows = 50;
constexpr int32_t TextScreenBytes = TextColumns * TextRows * 2;

// Switches to the text screen (80 x 50) and clears it.
void TextScreenOpen();

// Shows a whole screen of cells at once.
void TextScreenShow(const uint8_t* cells);

// Returns at the start of the next vertical retrace (70 a second).
void WaitRetrace();
