#pragma once
// What a run amounted to, for tuning a world: where the time went, how the
// needs fared, how often the agent changed its mind and how far it walked,
// and the fair measure F = D + effort * W that the default world is judged by:
// D the mean discomfort (urgency above the comfort level's), W the share of
// the run spent walking.

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/world_state.h"

// The urgency curve linear * n + (1 - linear) * n^3 of a need n, the level
// under which a need is no discomfort, and what walking a whole run costs.
struct Comfort {
  double linear = 0.25;
  double level = 0.5;
  double effort = 0.01;
};

class RunSummary {
public:
  // goals: the playerState codes that count as goals for the switches.
  explicit RunSummary(std::vector<double> goals, Comfort comfort = {});

  // One frame of dt seconds, with what the viewer read after its Update.
  void Add(double dt, const Needs& needs, Vec2 player);

  // Labels for the playerState codes met so far, for the table.
  void NameStates(const std::function<std::string(double)>& name);

  // Columns of the world's own (its metrics, when a run stopped), printed
  // after the runner's in both forms.
  void SetWorldColumns(std::vector<std::pair<std::string, double>> columns);

  // An aligned table, for a person.
  void PrintTable(std::FILE* out) const;
  // A header line and one row, for a spreadsheet or a sweep. The state
  // columns (state_CODE) are those of the codes that occurred, in order.
  void PrintCsv(std::FILE* out) const;

private:
  struct NeedStats {
    double min = 0.0;
    double max = 0.0;
    double weighted = 0.0;  // the need times the seconds, summed
    long tops = 0;          // times it reached 1 from below
    double topSeconds = 0.0;
    bool atTop = false;
  };

  double SwitchesPerMinute() const;
  double Fair() const;
  double Urgency(double need) const;
  double Share(double part) const;

  std::vector<double> goals;
  std::vector<std::pair<std::string, double>> worldColumns;
  Comfort comfort;
  double urgencyWeighted = 0.0;     // mean urgency of the three needs times the seconds, summed
  double discomfortWeighted = 0.0;  // the same of their urgency above the comfort level's
  double walkingSeconds = 0.0;      // frames in which the agent moved
  long shortStates = 0;             // runs of one playerState under a second, between two others
  double stateSince = 0.0;          // when the current run of playerState began
  bool stateBegun = false;          // whether a change of state has been seen
  double playerX = 0.0;
  double playerZ = 0.0;
  std::map<double, double> secondsInState;
  double* stateSeconds = nullptr;   // the current state's entry: a map's entries stay where they are
  std::map<double, std::string> stateNames;
  double secondsInNaNState = 0.0;
  NeedStats needs[3];
  double seconds = 0.0;
  long frames = 0;
  long switches = 0;
  double previousState = 0.0;
  double cellsWalked = 0.0;
  double cellX = 0.0;
  double cellZ = 0.0;
};
