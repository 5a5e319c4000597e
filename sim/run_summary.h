#pragma once
// What a run amounted to, for tuning a world: where the time went, how the
// needs fared, how often the agent changed its mind and how far it walked.

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/world_state.h"

class RunSummary {
public:
  // goals: the playerState codes that count as goals for the switches.
  explicit RunSummary(std::vector<double> goals);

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
    bool atTop = false;
  };

  double SwitchesPerMinute() const;

  std::vector<double> goals;
  std::vector<std::pair<std::string, double>> worldColumns;
  std::map<double, double> secondsInState;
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
