#pragma once
// Text as one word of a POSIX shell command line, for the lines the runner
// prints for a person to paste back into a shell: a path holding quotes,
// $(...) or backquotes runs nothing, and one holding a newline keeps the line
// whole.

#include <string>
#include <string_view>

// The text itself when every character is plainly safe; else in single
// quotes; else, when it holds control characters, in $'...' with them as
// \xHH escapes.
std::string ShellWord(std::string_view text);
