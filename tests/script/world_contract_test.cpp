// Each global of the contract fills its own field: a world whose every list,
// pair and number differs from the others is read back field by field, by the
// frame's reads and by the tools' unrounded inspection alike. A name bound to
// the wrong field in the contract's table shows here as a wrong value.

#include "script/world_contract.h"

#include <gtest/gtest.h>

#include "script/script_host.h"
#include "script/world_check.h"
#include "support/script_file.h"

namespace {

// No two globals alike: each list has its own length and first entry, each
// pair and number its own value.
constexpr char kDistinctWorld[] =
    "foodPos = { size = 1, { 1, 2 } }\n"
    "waterPos = { size = 2, { 3, 4 }, { 3, 4 } }\n"
    "caffeinePos = { size = 3, { 5, 6 }, { 5, 6 }, { 5, 6 } }\n"
    "wallPos = { size = 4, { 7, 8 }, { 7, 8 }, { 7, 8 }, { 7, 8 } }\n"
    "fridgePos = { 2, 19 }\n"
    "playerPos = { 11, 12 }\n"
    "sinkPos = { 17, 4 }\n"
    "bedPos = { 19, 18 }\n"
    "hunger = 0.125\n"
    "thirst = 0.25\n"
    "tired = 0.375\n"
    "playerState = 6\n"
    "function Update(dt, zero) end\n";

struct ListCase {
  PositionList WorldPositions::*field;
  std::size_t size;
  Vec2 first;
};
struct PairCase {
  Vec2 WorldPositions::*field;
  Vec2 value;
};
struct NumberCase {
  double Needs::*field;
  double value;
};

constexpr ListCase kLists[] = {
    {&WorldPositions::food, 1, {1, 2}},
    {&WorldPositions::water, 2, {3, 4}},
    {&WorldPositions::caffeine, 3, {5, 6}},
    {&WorldPositions::walls, 4, {7, 8}},
};
constexpr PairCase kPairs[] = {
    {&WorldPositions::fridge, {2, 19}},
    {&WorldPositions::player, {11, 12}},
    {&WorldPositions::sink, {17, 4}},
    {&WorldPositions::bed, {19, 18}},
};
constexpr NumberCase kNumbers[] = {
    {&Needs::hunger, 0.125},
    {&Needs::thirst, 0.25},
    {&Needs::tired, 0.375},
    {&Needs::playerState, 6},
};

struct DistinctWorld : ::testing::Test {
  ScriptFile file{kDistinctWorld};
  ScriptHost host{[](const char* text) { ADD_FAILURE() << text; }, file.Path()};
};

TEST_F(DistinctWorld, TheFramesReadsFillEachFieldFromItsOwnGlobal) {
  WorldPositions positions;
  ReadWorldPositions(host, positions);
  for (const ListCase& c : kLists) {
    const PositionList& list = positions.*c.field;
    ASSERT_EQ(list.size(), c.size);
    EXPECT_EQ(list[0], c.first) << "list of " << c.size;
  }
  for (const PairCase& c : kPairs) EXPECT_EQ(positions.*c.field, c.value) << c.value.x;
  const Needs needs = ReadNeeds(host);
  for (const NumberCase& c : kNumbers) EXPECT_EQ(needs.*c.field, c.value);
}

TEST_F(DistinctWorld, TheToolsValuesNameTheSameGlobalsAsTheFrame) {
  WorldValues values;
  ASSERT_EQ(InspectWorld(host, CheckDepth::kFullContract, &values), std::nullopt);
  EXPECT_EQ(values.food.size(), 1u);
  EXPECT_EQ(values.water.size(), 2u);
  EXPECT_EQ(values.caffeine.size(), 3u);
  EXPECT_EQ(values.walls.size(), 4u);
  EXPECT_EQ(values.fridge, (WorldPoint{2, 19}));
  EXPECT_EQ(values.player, (WorldPoint{11, 12}));
  EXPECT_EQ(values.sink, (WorldPoint{17, 4}));
  EXPECT_EQ(values.bed, (WorldPoint{19, 18}));
  for (const NumberCase& c : kNumbers) EXPECT_EQ(values.needs.*c.field, c.value);
  EXPECT_STREQ(GlobalName(&WorldValues::walls), "wallPos");
}

}  // namespace
