#pragma once
// The frame limit of measurement and checking runs, which end themselves as
// Quit does after that many frames (TENDWELL_EXIT_AFTER_FRAMES).

#include <optional>

inline constexpr char kFrameLimitVariable[] = "TENDWELL_EXIT_AFTER_FRAMES";

// The limit that the variable's text sets: 0 (none) when it is unset (null),
// the number when the text is a positive whole number in decimal digits, and
// nothing when it is anything else, which the run must refuse.
std::optional<long> ParseFrameLimit(const char* text);
