#pragma once
// What every world script provides and the host relies on: the globals read
// once a frame, each bound by name to the field it fills, and the functions
// called. The breach check is in script/world_check.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/world_state.h"

class ScriptHost;

// A point of a pair or list entry as the script holds it, before the viewer
// rounds it to single precision.
struct WorldPoint {
  double x = 0.0;
  double z = 0.0;
  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// The contract's values as the script holds them, unrounded: what the tools
// check. The same fields as WorldPositions and Needs.
struct WorldValues {
  std::vector<WorldPoint> food, water, caffeine, walls;
  WorldPoint fridge, player, sink, bed;
  Needs needs;
  friend bool operator==(const WorldValues&, const WorldValues&) = default;
};

enum class GlobalShape { kList, kPair, kNumber };

// One global of the contract: its name, its shape, and the field it fills in
// a frame's reads (WorldPositions or Needs) and in the tools' WorldValues.
// Only the fields of its own shape are set.
struct WorldGlobal {
  const char* name;
  GlobalShape shape;
  PositionList WorldPositions::*list = nullptr;
  std::vector<WorldPoint> WorldValues::*listValues = nullptr;
  Vec2 WorldPositions::*pair = nullptr;
  WorldPoint WorldValues::*pairValue = nullptr;
  double Needs::*number = nullptr;
};

constexpr WorldGlobal List(const char* name, PositionList WorldPositions::*field,
                           std::vector<WorldPoint> WorldValues::*values) {
  return {.name = name, .shape = GlobalShape::kList, .list = field, .listValues = values};
}
constexpr WorldGlobal Pair(const char* name, Vec2 WorldPositions::*field,
                           WorldPoint WorldValues::*value) {
  return {.name = name, .shape = GlobalShape::kPair, .pair = field, .pairValue = value};
}
constexpr WorldGlobal Number(const char* name, double Needs::*field) {
  return {.name = name, .shape = GlobalShape::kNumber, .number = field};
}

// Every global the viewer reads, in the order one frame reads them: the world
// view's lists and pairs, then the heads-up display's numbers. Code knows a
// global by its row here, never by its position.
inline constexpr WorldGlobal kWorldGlobals[] = {
    List("foodPos", &WorldPositions::food, &WorldValues::food),
    List("waterPos", &WorldPositions::water, &WorldValues::water),
    List("caffeinePos", &WorldPositions::caffeine, &WorldValues::caffeine),
    List("wallPos", &WorldPositions::walls, &WorldValues::walls),
    Pair("fridgePos", &WorldPositions::fridge, &WorldValues::fridge),
    Pair("playerPos", &WorldPositions::player, &WorldValues::player),
    Pair("sinkPos", &WorldPositions::sink, &WorldValues::sink),
    Pair("bedPos", &WorldPositions::bed, &WorldValues::bed),
    Number("hunger", &Needs::hunger),
    Number("thirst", &Needs::thirst),
    Number("tired", &Needs::tired),
    Number("playerState", &Needs::playerState),
};

// The name of the global that fills a list of WorldValues, for messages.
constexpr const char* GlobalName(std::vector<WorldPoint> WorldValues::*field) {
  for (const WorldGlobal& global : kWorldGlobals) {
    if (global.listValues == field) return global.name;
  }
  return "";
}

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

// Whether the global name holds something a call can run: a function, or a
// value whose metatable has __call.
bool DefinesFunction(ScriptHost& script, const char* name);

// Sets the global name to value when it holds a number now, for tools that
// vary a world's tuning numbers; otherwise leaves it and says why, as in
// "SPEED is not defined by the script".
std::optional<std::string> SetNumberGlobal(ScriptHost& script, const char* name, double value);

// The global name's text when it holds a string (a number is not taken for
// one), for the optional globals that tools read, such as explain.
std::optional<std::string> StringGlobal(ScriptHost& script, const char* name);
