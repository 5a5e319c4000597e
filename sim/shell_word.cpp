/*
 * Chooses the lightest quoting that keeps text one shell word. Non-empty text made only of
 * letters, digits and a few punctuation marks stays bare. Text without control bytes goes in
 * single quotes, so empty text gives ''. Anything else goes in $'...'.
 */
#include "sim/shell_word.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("_./-+,:@%=", c) != nullptr);
}

bool Control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string ShellWord(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return Plain(c); })) {
    return std::string(text);
  }
  std::string word;
  if (std::none_of(text.begin(), text.end(), [](char c) { return Control(c); })) {
    word = "'";
    // A quote cannot appear inside single quotes, so each one closes the quote, adds an escaped
    // quote and reopens: it's becomes 'it'\''s'.
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  word = "$'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') {
      word += '\\';
      word += c;
    } else if (Control(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      word += escape;
    } else {
      word += c;
    }
  }
  return word + "'";
}
