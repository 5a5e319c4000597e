/*
 * Fits a user's text into one message line by escaping control bytes and cutting long text at a
 * UTF-8 character boundary, with the full length noted.
 */
#include "script/shown_text.h"

#include <cstdio>

std::string ShownText(std::string_view text) {
  std::size_t end = text.size();
  if (end > kShownTextBytes) {
    // Bytes of the form 10xxxxxx continue a character, and stepping back over them puts the cut on
    // a lead byte: for a four-byte character starting at byte 198, end moves from 200 to 198.
    end = kShownTextBytes;
    // A character is at most four bytes: three steps back find its start.
    for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step) --end;
  }
  std::string shown;
  for (const char c : text.substr(0, end)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\0') {
      shown += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      // "\x7F" and its NUL take five bytes, which fits in eight.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  if (end < text.size()) shown += "\u2026 (" + std::to_string(text.size()) + " bytes)";
  return shown;
}
