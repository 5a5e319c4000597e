// The script layer's close look at a world: values read unrounded, breaches
// at both depths, and the interpreter's stack as it was found on every path,
// a metamethod's error included. Also setting a tuning number and asking for
// a function, through raw access that a guarded _G cannot turn into an error.

#include "script/world_check.h"

#include <gtest/gtest.h>

#include <string>

#include "script/raw_state.h"
#include "script/script_host.h"
#include "script/world_contract.h"
#include "support/fixed_world.h"
#include "support/script_file.h"

extern "C" {
#include <lua.h>
}

namespace {

struct World {
  explicit World(const std::string& extra)
      : file(FixedWorldScript(0.25, 0.5, 0.75, 6, extra)),
        host([](const char* text) { ADD_FAILURE() << text; }, file.Path()) {}

  int Depth() { return lua_gettop(RawState::Of(host)); }

  ScriptFile file;
  ScriptHost host;
};

TEST(WorldCheck, ReadsEveryValueUnroundedFromAWorldThatKeepsTheContract) {
  // 5.1, 0.1 and 1e30 are not held exactly by a float, so matching them as doubles shows the
  // values come back unrounded; 1e30 also lies inside single-precision range, unlike the 4e38 case
  // below.
  World world("foodPos = { size = 2, { 4, 7 }, { 5.1, 1e30 } }\nplayerPos = { 10.25, 0.1 }\n");
  WorldValues values;
  EXPECT_EQ(InspectWorld(world.host, CheckDepth::kFullContract, &values), std::nullopt);
  ASSERT_EQ(values.food.size(), 2u);
  EXPECT_EQ(values.food[1].x, 5.1);
  EXPECT_EQ(values.food[1].z, 1e30);
  EXPECT_TRUE(values.walls.empty());
  EXPECT_EQ(values.player.z, 0.1);  // not the float nearest to it
  EXPECT_EQ(values.bed.x, 18);
  EXPECT_EQ(values.needs.thirst, 0.5);
  EXPECT_EQ(values.needs.playerState, 6);
  EXPECT_EQ(world.Depth(), 0);
}

TEST(WorldCheck, HoldsTheViewerToWhatEndsItAndTheCheckerToTheWholeContract) {
  struct Case {
    const char* extra;
    const char* viewerReads;  // nullptr: no breach at that depth
    const char* fullContract;
  };
  // The viewer depth reports only what would stop the viewer's own reads: a wrong-shaped pair, a
  // nil entry within size, a size over the 1000000 cap, or a raising metamethod. The full depth
  // adds loose values the viewer tolerates. playerState = 1e39 passes both depths while -1/0 is
  // caught, and the raising __index on wallPos, whose size is 0, yields no breach at either depth.
  const Case cases[] = {
      {"bedPos = 'bed'", "bedPos is a string, not a pair table", "bedPos is a string, not a pair table"},
      {"foodPos = { size = 2, { 1, 1 } }", "foodPos[2] is nil, not a pair table (size is 2)",
       "foodPos[2] is nil, not a pair table (size is 2)"},
      {"foodPos = { size = '1', { 1, 1 } }", nullptr, "foodPos.size is a string, not a number"},
      {"foodPos = { size = -1 }", nullptr, "foodPos.size is -1, not a whole number of entries"},
      {"foodPos = { { 1, 1 } }", nullptr, "foodPos.size is nil, not a number"},
      {"wallPos = { size = 0, { 1, 1 } }", nullptr,
       "wallPos[1] is a table beyond size 0: the viewer draws only 0 entries"},
      {"sinkPos = { 18 }", nullptr, "sinkPos[2] is nil, not a number"},
      {"sinkPos = { 18, 0 / 0 }", nullptr, "sinkPos[2] is not a number (NaN)"},
      {"sinkPos = { 1 / 0, 3 }", nullptr, "sinkPos[1] is infinite"},
      {"sinkPos = { 4e38, 3 }", nullptr, "sinkPos[1] is 4e+38, too large for the viewer's single precision"},
      {"tired = nil", nullptr, "tired is nil, not a number"},
      {"tired = 1e39", nullptr, "tired is 1e+39, too large for the viewer's single precision"},
      {"playerState = 1e39", nullptr, nullptr},
      {"playerState = -1 / 0", nullptr, "playerState is infinite"},
      {"foodPos = { size = 1e300 }", "foodPos.size is 1e+300, more than the 1000000 entries a list may have here",
       "foodPos.size is 1e+300, more than the 1000000 entries a list may have here"},
      {"wallPos = setmetatable({ size = 0 }, { __index = function(_, k) error('no ' .. k, 0) end })", nullptr,
       nullptr},
      {"caffeinePos = setmetatable({}, { __index = function() error('no caffeine', 0) end })",
       "reading caffeinePos raised an error: no caffeine", "reading caffeinePos raised an error: no caffeine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    World world(std::string(c.extra) + "\n");
    // Both depths run on the same host in turn, and the depth check after both covers every path,
    // including the one where a metamethod raised.
    const auto viewer = InspectWorld(world.host, CheckDepth::kViewerReads);
    EXPECT_EQ(viewer.value_or("(none)"), c.viewerReads ? c.viewerReads : "(none)");
    WorldValues values;
    const auto full = InspectWorld(world.host, CheckDepth::kFullContract, &values);
    EXPECT_EQ(full.value_or("(none)"), c.fullContract ? c.fullContract : "(none)");
    EXPECT_EQ(world.Depth(), 0);
  }
}

// The runner's one protected read of a frame gives what the viewer's reads
// give, for every value the contract lets through loosely.
TEST(WorldCheck, TheCheckedReadGivesWhatTheViewersReadsGive) {
  // Each world holds values the contract lets through loosely: a size with a fraction or of the
  // wrong type, numeric strings, non-table entries, pairs without their numbered keys, NaN and a
  // metatable that computes entries.
  const char* worlds[] = {
      "foodPos = { size = 2.9, { 4, 7 }, { '5.5', {} }, { 9, 9 } }",
      "waterPos = { size = -3 }\ncaffeinePos = { size = 'two', { 1, 1 } }\nwallPos = { size = '1', { 0.1, 1e30 } }",
      "playerPos = { 10.25, 0.1 }\nbedPos = { x = 1, z = 2 }\nsinkPos = { 1e39 }",
      "hunger = '0.25'\nthirst = {}\ntired = nil\nplayerState = 0 / 0",
      "fridgePos = setmetatable({}, { __index = function(_, k) return k * 3 end })",
  };
  for (const char* extra : worlds) {
    SCOPED_TRACE(extra);
    World world(std::string(extra) + "\n");
    WorldPositions checked, viewer;
    Needs checkedNeeds;
    ASSERT_EQ(ReadWorldChecked(world.host, checked, checkedNeeds), std::nullopt);
    ReadWorldPositions(world.host, viewer);
    const Needs viewerNeeds = ReadNeeds(world.host);
    for (const WorldGlobal& global : kWorldGlobals) {
      SCOPED_TRACE(global.name);
      // kWorldGlobals gives each global's shape and a member pointer into the matching struct, so
      // one loop compares every field of both reads without naming any of them.
      switch (global.shape) {
        case GlobalShape::kList: EXPECT_EQ(checked.*global.list, viewer.*global.list); break;
        case GlobalShape::kPair: EXPECT_EQ(checked.*global.pair, viewer.*global.pair); break;
        case GlobalShape::kNumber: {
          const double a = checkedNeeds.*global.number, b = viewerNeeds.*global.number;
          // NaN is unequal to itself, so two NaNs count as a match; playerState = 0/0 is the case
          // that needs this.
          EXPECT_TRUE(a == b || (a != a && b != b)) << a << " " << b;
          break;
        }
      }
    }
    EXPECT_EQ(world.Depth(), 0);
  }
}

// Between the frames that read everything, a run reads what its summary adds
// up: the needs and the player's position. Nothing else of the world's is
// read there, not even through a metamethod, and what is left unread keeps
// the values it had.
TEST(WorldCheck, TheNeedsAndPlayerReadLeavesEverythingElseUnread) {
  struct Case {
    const char* extra;
    const char* breach;  // nullptr: none
  };
  // Only playerPos can give a breach at this depth: broken lists and fixtures go unnoticed, and
  // thirst = 'dry' is also expected to pass here.
  const Case cases[] = {
      {"foodPos = { size = 2, { 1, 1 } }", nullptr},
      {"wallPos = nil", nullptr},
      {"bedPos = 7", nullptr},
      {"reads = 0\ncaffeinePos = setmetatable({}, { __index = function() reads = reads + 1 end })", nullptr},
      {"playerPos = 7", "playerPos is a number, not a pair table"},
      {"playerPos = setmetatable({}, { __index = function() error('no such place') end })",
       "reading playerPos raised an error: "},
      {"thirst = 'dry'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    World world(std::string(c.extra) + "\n");
    WorldPositions positions;
    // Food and bed are preset to values none of the worlds holds, so finding them unchanged shows
    // the read did not write those fields.
    positions.food = {Vec2{1, 2}};
    positions.bed = {3, 4};
    Needs needs;
    const auto breach = ReadWorldChecked(world.host, positions, needs, CheckDepth::kNeedsAndPlayer);
    if (c.breach == nullptr) {
      EXPECT_EQ(breach, std::nullopt);
      EXPECT_EQ(positions.food, (PositionList{Vec2{1, 2}})) << "the lists are left as they were";
      EXPECT_EQ(positions.bed, (Vec2{3, 4})) << "the fixtures are left as they were";
      EXPECT_EQ(positions.player, (Vec2{10, 10}));
      EXPECT_EQ(needs.hunger, 0.25);
      EXPECT_EQ(needs.playerState, 6);
    } else {
      ASSERT_TRUE(breach.has_value());
      // Breaches are matched as prefixes, because error without level 0 adds the script's path and
      // line after 'raised an error: '.
      EXPECT_EQ(breach->rfind(c.breach, 0), 0u) << *breach;
    }
    EXPECT_EQ(world.Depth(), 0);
  }
  // A separate world reads the counter afterwards: any access to caffeinePos through its __index
  // would have raised reads above 0.
  World counted("reads = 0\ncaffeinePos = setmetatable({}, { __index = function() reads = reads + 1 end })\n");
  WorldPositions positions;
  Needs needs;
  ASSERT_EQ(ReadWorldChecked(counted.host, positions, needs, CheckDepth::kNeedsAndPlayer), std::nullopt);
  EXPECT_EQ(counted.host.GetNumber("reads"), 0);
}

TEST(WorldCheck, SetsOnlyNumbersAndFindsFunctionsPastAGuardedGlobalTable) {
  // SPEED exists, so setting it does not reach __newindex; SPEEED would, yet gives a plain
  // message. Callable counts as a function through __call, and AddFood and Update come from the
  // fixed world.
  World world(
      "SPEED = 2\n"
      "Callable = setmetatable({}, { __call = function() end })\n"
      "setmetatable(_G, { __index = function(_, k) error('undefined ' .. k) end,\n"
      "                   __newindex = function(_, k) error('read-only ' .. k) end })\n");
  EXPECT_EQ(SetNumberGlobal(world.host, "SPEED", 3.5), std::nullopt);
  // GetNumber reads back 3.5, so the value reached the global itself.
  EXPECT_EQ(world.host.GetNumber("SPEED"), 3.5);
  EXPECT_EQ(SetNumberGlobal(world.host, "SPEEED", 1).value_or(""), "SPEEED is not defined by the script");
  EXPECT_EQ(SetNumberGlobal(world.host, "AddFood", 1).value_or(""), "AddFood is a function, not a number");
  EXPECT_TRUE(DefinesFunction(world.host, "Update"));
  EXPECT_TRUE(DefinesFunction(world.host, "Callable"));
  EXPECT_FALSE(DefinesFunction(world.host, "SPEED"));
  EXPECT_FALSE(DefinesFunction(world.host, "Nothing"));
  EXPECT_EQ(world.Depth(), 0);
}

}  // namespace
