#pragma once
// A close look at a world script's globals after a call: every breach of the
// contract as one line that names the global and the entry, and the values
// themselves, unrounded, for the checks a tool makes on top.

#include <optional>
#include <string>

#include "script/world_contract.h"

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

// The first breach at the given depth, or nothing. Reads through the same
// metamethods as the host's reads, in protected mode: a metamethod that raises
// is a breach too, never the end of the process. With kFullContract and
// values given, fills values up to the breach (all of them when there is
// none). Leaves the interpreter's stack as it found it.
std::optional<std::string> InspectWorld(ScriptHost& script, CheckDepth depth,
                                        WorldValues* values = nullptr);

// The first pair or list global (or list entry from 1 to size) that the
// viewer's reads would find not to be a table, as one line naming it, such as
// "foodPos[2] is nil, not a pair table (size is 3)"; nothing when all are
// tables. Reads the same values the host's reads do, so a table whose
// metamethods answer them passes here as it does there.
std::optional<std::string> FindContractBreach(ScriptHost& script);
