#pragma once
// What every world script provides and the host relies on: the globals read
// once a frame, the functions called, and a check that names the first
// global breaking the contract.

#include <optional>
#include <string>
#include <string_view>

#include "common/world_state.h"

class ScriptHost;

enum class GlobalShape { kList, kPair, kNumber };

struct WorldGlobal {
  const char* name;
  GlobalShape shape;
};

// Every global the viewer reads, in the order one frame reads them: the world
// view's lists and pairs, then the heads-up display's numbers.
inline constexpr WorldGlobal kWorldGlobals[] = {
    {"foodPos", GlobalShape::kList},     {"waterPos", GlobalShape::kList},
    {"caffeinePos", GlobalShape::kList}, {"wallPos", GlobalShape::kList},
    {"fridgePos", GlobalShape::kPair},   {"playerPos", GlobalShape::kPair},
    {"sinkPos", GlobalShape::kPair},     {"bedPos", GlobalShape::kPair},
    {"hunger", GlobalShape::kNumber},    {"thirst", GlobalShape::kNumber},
    {"tired", GlobalShape::kNumber},     {"playerState", GlobalShape::kNumber},
};

// The number that names what the agent is doing; the others are needs.
inline constexpr char kStateGlobal[] = "playerState";

// Called once a frame with the frame time and 0.
inline constexpr char kUpdateFunction[] = "Update";

// Called with a ground point (x, z) to place one thing there.
inline constexpr char kAddFood[] = "AddFood";
inline constexpr char kAddWater[] = "AddWater";
inline constexpr char kAddCaffeine[] = "AddCaffeine";
inline constexpr char kAddWall[] = "AddWall";

struct PlacementFunction {
  std::string_view kind;  // what the tools call the placed thing
  const char* function;
};
inline constexpr PlacementFunction kPlacementFunctions[] = {
    {"food", kAddFood},
    {"water", kAddWater},
    {"caffeine", kAddCaffeine},
    {"wall", kAddWall},
};

// The four lists, then fridge, agent, sink and bed, through the host's reads,
// which end the process when a pair or list is not a table. Each list is
// emptied and refilled.
void ReadWorldPositions(ScriptHost& script, WorldPositions& positions);
// hunger, thirst, tired, then playerState.
Needs ReadNeeds(ScriptHost& script);

// The first pair or list global (or list entry from 1 to size) that the
// reads above would find not to be a table, as one line naming it, such as
// "foodPos[2] is nil, not a pair table (size is 3)"; nothing when all are
// tables. Reads the same values the host's reads do, so a table whose
// metamethods answer them passes here as it does there.
std::optional<std::string> FindContractBreach(ScriptHost& script);

// Whether the global name holds something a call can run: a function, or a
// value whose metatable has __call.
bool DefinesFunction(ScriptHost& script, const char* name);

// Sets the global name to value when it holds a number now, for tools that
// vary a world's tuning numbers; otherwise leaves it and says why, as in
// "SPEED is not defined by the script".
std::optional<std::string> SetNumberGlobal(ScriptHost& script, const char* name, double value);
