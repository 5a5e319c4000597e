#pragma once
// The numbers a world publishes about itself for the tools (the viewer never
// reads them): a global table `metrics` of named numbers, such as
// metrics.fruit_spoiled, and a global `done` that a world sets to true to end
// its run. The rules: metrics is a table or nil; its keys are Lua names; its
// values are finite numbers; and its names are those it had once the world
// had loaded, so that every row of a run has the same columns.

#include <optional>
#include <string>
#include <vector>

class ScriptHost;

struct Metric {
  std::string name;
  double value = 0.0;
};

// The names and values of metrics in name order, raw (no metamethod runs), or
// the first breach of the rules as one line. With declared given, the names
// must be exactly those.
std::optional<std::string> ReadMetrics(ScriptHost& script, std::vector<Metric>& metrics,
                                       const std::vector<Metric>* declared = nullptr);

// Whether the world has set its global done to true itself (raw read).
bool WorldDone(ScriptHost& script);

// The metrics' names, joined by ", ", or "none".
std::string MetricList(const std::vector<Metric>& metrics);
