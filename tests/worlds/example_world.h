#pragma once
// The example worlds of worlds/ through tendwell-sim, and what their tests
// need to know about them beyond the trace: where their walls stand.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/world_sim.h"

// The absolute path of worlds/<name>.
std::string WorldFile(const std::string& name);

// Runs worlds/<name> with the given arguments (after --script).
SimRun RunWorld(const std::string& name, const std::vector<std::string>& arguments);

// The world's walls and items after its first Update (with the given extra
// runner arguments, such as --set), by kind: "wall", "food", "water",
// "caffeine". Items keep their exact positions, so each is a pair of
// doubles.
std::map<std::string, std::vector<std::pair<double, double>>> ThingsAfterFirstUpdate(
    const std::string& name, const std::vector<std::string>& arguments = {});

// The cells of a list of positions.
std::set<GridCell> CellsOf(const std::vector<std::pair<double, double>>& positions);

// Whether the agent's box (0.95 wide) overlaps a wall's (0.9) in a row.
bool InAWall(const TraceRow& row, const std::set<GridCell>& walls);
