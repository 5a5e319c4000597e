/*
 * Suggests a known name for a mistyped one by a case-blind edit distance that counts an adjacent
 * swap as one edit, and builds the unknown-option message around that suggestion.
 */
#include "script/near_names.h"

#include <algorithm>
#include <cctype>

#include "script/shown_text.h"

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits between a and b, ignoring case, an adjacent swap counting as one.
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b; row and
  // column 0 count pure deletions and insertions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Example: "ab" against "BA" costs 2 by substitution, but d[0][0] + 1 = 1 here.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates) {
  // Names longer than this are compared in full anyway; the cap keeps a
  // hostile name from costing a large table.
  constexpr std::size_t kLongest = 256;
  if (name.size() > kLongest) return std::nullopt;
  // The edits allowed grow with length: 2 letters allow 1, 7 allow 2, and 12 or more allow 3.
  // Since bestDistance starts at allowed + 1, only a candidate within that many edits is kept, and
  // a tie goes to the alphabetically smaller candidate.
  const std::size_t allowed = std::clamp<std::size_t>(name.size() / 3, 1, 3);
  std::optional<std::string> best;
  std::size_t bestDistance = allowed + 1;
  for (const std::string& candidate : candidates) {
    // Only an exact, case-sensitive match is skipped, so a name that differs only in case scores 0
    // and is offered.
    if (candidate == name || candidate.size() > kLongest) continue;
    const std::size_t distance = Distance(name, candidate);
    if (distance < bestDistance || (distance == bestDistance && best && candidate < *best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}


std::string UnknownOption(std::string_view word, const std::vector<std::string>& names) {
  const auto nearest = NearestName(word, names);
  return "unknown option '" + ShownText(word) + "'" + (nearest ? " (did you mean " + *nearest + "?)" : "");
}
