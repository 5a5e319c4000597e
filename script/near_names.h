#pragma once
// "Did you mean": the name nearest to one that is not there, among those that
// are, for a misspelt global, function, --set name or option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The candidate nearest to name, if one is near enough to be a slip: a
// difference of case alone, or a few letters added, dropped, changed or
// swapped for a name of that length. Never name itself.
std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates);

// "unknown option 'WORD'", with the nearest of a program's option names.
std::string UnknownOption(std::string_view word, const std::vector<std::string>& names);
