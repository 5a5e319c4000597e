// Whether the default agent behaves as a person watching would call
// sensible, as whole scenarios through tendwell-sim: it rests between
// errands on the open floor, follows a set-out for a far bed through, is
// not fooled by crumbs, does not flicker or chatter where a need cannot be
// served, drinks first after sleeping behind a long wall, and beats a
// hand-written rival on every layout of tools/world-figures.sh.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/world_sim.h"

namespace {

constexpr double kIdle = 0;
constexpr double kRest = 7;
// Comfort: idle says every need is under it. The trace rounds to four
// decimals, so a need just under it may read 0.5.
constexpr double kComfort = 0.5 + 5e-5;

const std::string kWorld = TENDWELL_SOURCE_DIR "/Data/Scripts/AgentWorld.lua";
const std::string kRival = TENDWELL_SOURCE_DIR "/tools/rival-world.lua";

// A layout's --place options, as tools/world-figures.sh defines them.
std::vector<std::string> Walls(const std::string& layout) {
  const std::string command = TENDWELL_SOURCE_DIR "/tools/world-figures.sh --walls " + layout;
  std::vector<std::string> words;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return words;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::map<std::string, double> Summary(const std::vector<std::string>& arguments) {
  const SimRun run = RunSim(With(arguments, {"--summary-csv"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return SummaryRow(run.out);
}

// The bed walled in on all four sides.
const std::vector<std::string> kSealedBed = {"--place", "wall@17.5,18.5", "--place", "wall@19.5,18.5",
                                             "--place", "wall@18.5,17.5", "--place", "wall@18.5,19.5"};

// "T: TEXT" lines of --explain.
std::vector<std::string> ExplainLines(const std::vector<std::string>& arguments) {
  const SimRun run = RunSim(With(arguments, {"--explain"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tiredness an explain line shows ("needs H/T/R").
double TiredOf(const std::string& line) {
  const std::size_t at = line.find("; needs ");
  if (at == std::string::npos) return -1;
  double h = 0, t = 0, r = -1;
  std::sscanf(line.c_str() + at, "; needs %lf/%lf/%lf", &h, &t, &r);
  return r;
}

TEST(WorldSensible, RestsBetweenErrandsOnTheOpenFloorAndLiesDownTired) {
  const SimRun run = RunSim({"--seconds", "3600", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto& rows = run.rows;
  ASSERT_EQ(rows.size(), 216000u);
  std::size_t moving = 0, idle = 0, lieDowns = 0;
  double tiredAtLieDown = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const TraceRow& r = rows[i];
    const TraceRow& before = rows[i - 1];
    if (r.x != before.x || r.z != before.z) ++moving;
    if (r.playerState == kIdle) {
      ++idle;
      // Idle says that every need is under comfort.
      EXPECT_LT(std::max({r.hunger, r.thirst, r.tired}), kComfort) << r.t;
    }
    // Lying down: tiredness starts to fall in the bed.
    const bool falling = r.tired < before.tired - 1e-9 && r.playerState == kRest;
    const bool wasFalling = i >= 2 && before.tired < rows[i - 2].tired - 1e-9;
    if (falling && !wasFalling) {
      ++lieDowns;
      tiredAtLieDown += before.tired;
    }
  }
  const double frames = static_cast<double>(rows.size() - 1);
  EXPECT_LT(moving / frames, 0.5);
  EXPECT_GT(idle / frames, 0.2);
  ASSERT_GT(lieDowns, 10u);
  EXPECT_GE(tiredAtLieDown / static_cast<double>(lieDowns), 0.4);
  EXPECT_LT(Summary({"--seconds", "3600"}).at("short_states"), 10);
}

TEST(WorldSensible, ASetOutForTheFarBedEndsInTheBed) {
  const std::vector<std::string> lines = ExplainLines(With({"--seconds", "3600"}, Walls("maze")));
  int setOuts = 0, slept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("(off to the far bed") == std::string::npos) continue;
    ++setOuts;
    // Slept when the next decision that is not to keep the plan starts
    // from a tiredness under the one it set out with.
    const double before = TiredOf(lines[i]);
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].find(": keep") != std::string::npos || lines[j].find(": re-route") != std::string::npos) continue;
      if (TiredOf(lines[j]) < before - 0.2) ++slept;
      break;
    }
  }
  ASSERT_GE(setOuts, 10) << "the far bed was not set out for";
  EXPECT_GE(slept * 10, setOuts * 9) << slept << " of " << setOuts << " set-outs ended in the bed";
}

TEST(WorldSensible, CrumbsNeitherHideAFullItemNorAreLeftBehind) {
  // The fridge walled in, two crumbs beside the agent and a full item a few
  // steps further: hungry, it eats the full one.
  const std::string crumbs = "local W = dofile(\"" + kWorld + "\")\n" +
                             "for _, c in ipairs({ { 2, 3 }, { 4, 3 }, { 3, 2 }, { 3, 4 } }) do "
                             "AddWall(c[1] + 0.5, c[2] + 0.5) end\n"
                             "AddFood(9.5, 10.5) AddFood(11.5, 10.5) AddFood(10.5, 16.5)\n"
                             "W.lists.food[1].left, W.lists.food[2].left = 0.003, 0.003\n"
                             "hunger, thirst, tired = 0.66, 0, 0\n";
  const SimRun run = RunSim({"--seconds", "20", "--every", "6"}, crumbs);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.rows.empty());
  EXPECT_EQ(run.rows.back().food, 2) << "did not eat the full item";
  EXPECT_LT(run.rows.back().hunger, 0.5);

  // Eaten until hunger is 0 with about 0.03 left over: the rest is
  // finished off.
  const std::string leftover = "local W = dofile(\"" + kWorld + "\")\n" +
                               "AddFood(10.5, 12.5)\nW.lists.food[1].left = 0.54\n"
                               "hunger, thirst, tired = 0.5, 0, 0\n";
  const SimRun ate = RunSim({"--seconds", "8", "--every", "6"}, leftover);
  ASSERT_EQ(ate.exitCode, 0) << ate.err;
  ASSERT_FALSE(ate.rows.empty());
  EXPECT_LT(ate.rows.back().hunger, 0.1) << "did not eat";
  EXPECT_EQ(ate.rows.back().food, 0) << "left a crumb";
}

TEST(WorldSensible, WithTheBedSealedOffItNeitherFlickersNorChatters) {
  const std::vector<std::string> arguments = With({"--seconds", "3600"}, kSealedBed);
  EXPECT_LT(Summary(arguments).at("short_states"), 10);
  EXPECT_LT(ExplainLines(arguments).size(), 10u * 60u) << "ten lines a minute or more";
  // Idle only with every need under comfort, though tiredness stays high.
  const SimRun run = RunSim(With({"--seconds", "900", "--every", "1"}, kSealedBed));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const TraceRow& r : run.rows) {
    if (r.playerState == kIdle) {
      EXPECT_LT(std::max({r.hunger, r.thirst, r.tired}), kComfort) << r.t;
    }
  }
}

// Behind the long wall every night leaves thirst a little over comfort by
// the time the agent is back at the sink, so no plan that sleeps keeps the
// needs under it; the one that passes it least is to drink first. Taking
// the best by worth instead, it went to the fridge first and reached the
// sink with thirst well over comfort, every time.
// What the agent sees to first on waking from each sleep in the bed.
struct Waking {
  int wakeUps = 0;
  int drankFirst = 0;
  int ateFirst = 0;
};

Waking FirstServedOnWaking(const std::vector<TraceRow>& rows) {
  Waking waking;
  bool wasSleeping = false, looking = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const TraceRow& r = rows[i];
    const TraceRow& before = rows[i - 1];
    const bool sleeping = r.tired < before.tired - 1e-9 && r.playerState == kRest;
    if (wasSleeping && !sleeping) {
      ++waking.wakeUps;
      looking = true;
    }
    wasSleeping = sleeping;
    if (!looking || sleeping) continue;
    if (r.thirst < before.thirst - 1e-9) {
      ++waking.drankFirst;
      looking = false;
    } else if (r.hunger < before.hunger - 1e-9) {
      ++waking.ateFirst;
      looking = false;
    }
  }
  return waking;
}

TEST(WorldSensible, BehindALongWallItDrinksFirstAfterSleeping) {
  const SimRun run = RunSim(With({"--seconds", "3600", "--every", "1"}, Walls("longwall")));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Waking waking = FirstServedOnWaking(run.rows);
  ASSERT_GT(waking.wakeUps, 10);
  EXPECT_GE(waking.drankFirst, waking.wakeUps - 1) << waking.wakeUps << " wake-ups";
}

// Behind the column the fridge is alone on its side, and the way to it
// passes the bed: sleeping on the way there, not walking from the sink to
// the bed and back, with thirst let past comfort a little on the way back.
TEST(WorldSensible, BehindTheColumnItSleepsOnTheWayToTheFridge) {
  const std::vector<std::string> arguments = With({"--seconds", "3600"}, Walls("column"));
  const SimRun run = RunSim(With(arguments, {"--every", "1"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Waking waking = FirstServedOnWaking(run.rows);
  ASSERT_GT(waking.wakeUps, 10);
  EXPECT_GE(waking.ateFirst, waking.wakeUps - 1) << waking.wakeUps << " wake-ups";
  const auto summary = Summary(arguments);
  EXPECT_LT(summary.at("walking"), 0.7);
  EXPECT_GT(summary.at("state_0"), 0.15);
  EXPECT_LT(summary.at("discomfort"), 0.002);
}

// The rival is the rules a careful programmer writes in an afternoon; the
// agent's planning must be worth more than that everywhere.
TEST(WorldSensible, BeatsTheHandWrittenRivalOnEveryLayout) {
  for (const char* layout : {"open", "maze", "line", "column", "serpentine", "rooms", "longwall", "random:1",
                             "random:2", "random:3"}) {
    SCOPED_TRACE(layout);
    const std::vector<std::string> arguments = With({"--seconds", "3600"}, Walls(layout));
    const double agent = Summary(arguments).at("fair");
    const double rival = Summary(With(arguments, {"--script", kRival})).at("fair");
    EXPECT_LT(agent, rival);
  }
}

}  // namespace
