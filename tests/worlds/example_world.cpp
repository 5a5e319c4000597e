/*
 * Runs the example worlds through RunSim and reads back where their walls and items lie. RunWorld
 * puts the world file after --script, ahead of the caller's arguments. ThingsAfterFirstUpdate
 * instead gives RunSim a Lua wrapper that loads the world and then chains onto its Update. After
 * the first Update, the wrapper writes each wall and item position once to standard error, and the
 * C++ side parses those lines back into lists by kind. CellsOf rounds such positions to grid
 * cells, and InAWall tests a trace row against those cells.
 */
#include "example_world.h"

#include <cmath>
#include <sstream>

// An empty name gives the worlds directory itself, with a trailing slash, which the contract test
// iterates.
std::string WorldFile(const std::string& name) { return std::string(TENDWELL_SOURCE_DIR) + "/worlds/" + name; }

SimRun RunWorld(const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--script", WorldFile(name)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunSim(all);
}

std::map<std::string, std::vector<std::pair<double, double>>> ThingsAfterFirstUpdate(
    const std::string& name, const std::vector<std::string>& arguments) {
  // The world runs inside a wrapper that lists its lists once, on standard
  // error, where the runner sends the script's own output.
  const std::string wrapper = "dofile('" + WorldFile(name) + "')\n" + R"(
local update = Update
function Update(dt, zero)
  update(dt, zero)
  if listed then return end
  listed = true
  for kind, list in pairs({ wall = wallPos, food = foodPos, water = waterPos, caffeine = caffeinePos }) do
    for i = 1, list.size do io.stderr:write(string.format("%s %.17g %.17g\n", kind, list[i][1], list[i][2])) end
  end
end
)";
  // A run of a hundredth of a second is enough here, because the wrapper prints during the first
  // Update and then never again.
  std::vector<std::string> all{"--seconds", "0.01"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const SimRun run = RunSim(all, wrapper);
  std::map<std::string, std::vector<std::pair<double, double>>> things;
  std::istringstream lines(run.err);
  std::string kind;
  double x = 0, z = 0;
  while (lines >> kind >> x >> z) things[kind].push_back({x, z});
  return things;
}

std::set<GridCell> CellsOf(const std::vector<std::pair<double, double>>& positions) {
  std::set<GridCell> cells;
  // std::lround rounds to the nearest integer, halves away from zero, so (3.2, 17.8) lands in cell
  // (3, 18).
  for (const auto& [x, z] : positions) cells.insert({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(z))});
  return cells;
}

bool InAWall(const TraceRow& row, const std::set<GridCell>& walls) {
  for (const auto& [x, z] : walls) {
    // Two boxes overlap when their centres are closer on both axes than the sum of their half
    // widths: 0.475 + 0.45 = 0.925. An agent at x = 10.925 beside a wall at 10 only touches it and
    // is not counted.
    if (std::abs(row.x - x) < 0.925 && std::abs(row.z - z) < 0.925) return true;
  }
  return false;
}
