/*
 * Converts console text one byte at a time through a 128-entry table of UTF-8 strings, keeping no
 * state between calls.
 */
#include "platform/common/Cp850.h"

namespace {

// Code page 850's upper half as UTF-8 (0xF0 is the soft hyphen, 0xFF the no-break space).
const char* const UpperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",
    "ÿ", "Ö", "Ü", "ø", "£", "Ø", "×", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",
    "¿", "®", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "Á", "Â", "À",
    "©", "╣", "║", "╗", "╝", "¢", "¥", "┐",
    "└", "┴", "┬", "├", "─", "┼", "ã", "Ã",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "¤",
    "ð", "Ð", "Ê", "Ë", "È", "ı", "Í", "Î",
    "Ï", "┘", "┌", "█", "▄", "¦", "Ì", "▀",
    "Ó", "ß", "Ô", "Ò", "õ", "Õ", "µ", "þ",
    "Þ", "Ú", "Û", "Ù", "ý", "Ý", "¯", "´",
    "\u00AD", "±", "‗", "¾", "¶", "§", "÷", "¸",
    "°", "¨", "·", "¹", "³", "²", "■", "\u00A0",
};

}  // namespace

// Only `count` ends the loop, so a zero byte is copied like any other.
std::string Cp850ToUtf8(const char* bytes, size_t count) {
  std::string text;
  // A lower bound: an upper-half byte becomes two or three bytes.
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Where char is signed, 0xC4 would be negative and pass as ASCII; unsigned, it picks entry 68,
    // "─".
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80)
      text.push_back(static_cast<char>(c));
    else
      text += UpperHalf[c - 0x80];
  }
  return text;
}
