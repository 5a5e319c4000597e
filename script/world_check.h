#pragma once
// A close look at a world script's globals after a call: every breach of the
// contract as one line that names the global and the entry, and the values
// themselves, unrounded, for the checks a tool makes on top.

#include <optional>
#include <string>

#include "script/world_contract.h"

// How much of the contract to hold the world to.
enum class CheckDepth {
  // What a summary prints of a frame: the needs and the player's position,
  // read as the viewer reads them (a playerPos that is no table is a
  // breach); nothing of the lists or the fixtures. For the frames of a run
  // that print neither: the rest can cost more than the world's Update.
  kNeedsAndPlayer,
  // Only what ends the viewer: a pair or list global, or a list entry from 1
  // to size, that is not a table; and a size above a million entries. Also a
  // list entry keyed x and z ({ x = 3, z = 4 }), which the viewer draws at
  // (0, 0).
  kViewerReads,
  // Everything the contract asks: numbers that are numbers, a size that is a
  // whole number with exactly that many entries, pairs of two numbers, and
  // needs and positions that stay finite when the viewer rounds them to
  // single precision.
  kFullContract,
};

// The first breach at the given depth, or nothing. Makes the host's reads of
// a frame, in their order and through the same metamethods, in protected
// mode: a metamethod that raises is a breach too, never the end of the
// process. The reads more, of a list's entry just above size at full depth
// and of the keys x and z of a pair without [1], are raw, so no metamethod
// sees them. With values given, fills them up
// to the breach (all of them when there is none): at kViewerReads and
// kNeedsAndPlayer as the host reads them (0 for what is not a number; what
// kNeedsAndPlayer does not read left as it was), at kFullContract as the
// script holds them.
// Leaves the interpreter's stack as it found it.
std::optional<std::string> InspectWorld(ScriptHost& script, CheckDepth depth,
                                        WorldValues* values = nullptr);

// The viewer's twelve reads (ReadWorldPositions, then ReadNeeds) made once,
// in protected mode, for a tool that must name what would end the viewer: the
// first pair or list global (or list entry from 1 to size) that is not a
// table, or a list of more than a million entries, as one line such as
// "foodPos[2] is nil, not a pair table (size is 3)". Otherwise fills
// positions and needs as those reads would and returns nothing. A table whose
// metamethods answer the reads passes as it does in the viewer, and each
// metamethod runs as often as it does there. At kNeedsAndPlayer (depth is
// that or kViewerReads) only the needs and playerPos are read and filled:
// neither a breach elsewhere nor another global's metamethods are met on
// that frame. With done given, it is also set to whether the world has set
// its global done to true itself (WorldDone), in the same pass.
std::optional<std::string> ReadWorldChecked(ScriptHost& script, WorldPositions& positions, Needs& needs,
                                            CheckDepth depth = CheckDepth::kViewerReads, bool* done = nullptr);
