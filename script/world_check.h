#pragma once
// A close look at a world script's globals after a call: every breach of the
// contract as one line that names the global and the entry, and the values
// themselves, unrounded, for the checks a tool makes on top.

#include <optional>
#include <string>
#include <vector>

class ScriptHost;

// How much of the contract to hold the world to.
enum class CheckDepth {
  // Only what ends the viewer: a pair or list global, or a list entry from 1
  // to size, that is not a table.
  kViewerReads,
  // Everything the contract asks: numbers that are numbers, a size that is a
  // whole number with exactly that many entries, pairs of two numbers, and
  // needs and positions that stay finite when the viewer rounds them to
  // single precision.
  kFullContract,
};

struct WorldPoint {
  double x = 0.0;
  double z = 0.0;
};

// The contract's values as the script holds them, in the order of
// kWorldGlobals: four lists, four pairs, four numbers.
struct WorldValues {
  std::vector<WorldPoint> lists[4];
  WorldPoint pairs[4];
  double numbers[4] = {};
};

// The first breach at the given depth, or nothing. Reads through the same
// metamethods as the host's reads, in protected mode: a metamethod that raises
// is a breach too, never the end of the process. With kFullContract and
// values given, fills values up to the breach (all of them when there is
// none). Leaves the interpreter's stack as it found it.
std::optional<std::string> InspectWorld(ScriptHost& script, CheckDepth depth,
                                        WorldValues* values = nullptr);
