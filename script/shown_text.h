#pragma once
// A user's text (an option's value, a name, a path) inside a message of one
// line: a line break in it cannot start a line of its own, and a huge one
// cannot bury the message.

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of a text that a message shows at most.
inline constexpr std::size_t kShownTextBytes = 200;

// The text as it is when it is short and holds no control character; else
// with \n, \r, \t, \0 and \xHH for control characters, and past
// kShownTextBytes bytes cut at a whole UTF-8 character, followed by "… (N
// bytes)".
std::string ShownText(std::string_view text);
