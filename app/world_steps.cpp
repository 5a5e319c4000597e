#include "app/world_steps.h"

#include <cstdio>

#include "script/script_host.h"
#include "script/world_contract.h"

namespace {

// With a fixed time, the frame was found as the runner finds it; with the
// real time, the Update whose span [time, time + dt) holds the placement's.
bool Due(const WorldSteps& steps, const Placement& placement, double dt) {
  if (steps.fixedDt) return placement.frame <= steps.steps + 1;
  return placement.time <= steps.time || placement.time < steps.time + dt;
}

void Step(WorldSteps& steps, ScriptHost& host, double dt) {
  while (steps.next < steps.placements.size() && Due(steps, steps.placements[steps.next], dt)) {
    const Placement& placement = steps.placements[steps.next++];
    host.CallFunction(placement.function, placement.x, placement.z);
  }
  host.CallFunction(kUpdateFunction, dt, 0.0);
  ++steps.steps;
  // A product, not a running sum, so that step N ends where the runner's
  // frame N ends.
  steps.time = steps.fixedDt ? static_cast<double>(steps.steps) * dt : steps.time + dt;
  if (steps.reportSteps) {
    const Vec2 agent = host.GetPosition("playerPos");
    PositionList walls;
    host.GetPositionList("wallPos", walls);
    std::fprintf(stderr, "step %ld: t=%.4f agent=%.4f,%.4f walls=%zu\n", steps.steps, steps.time, agent.x, agent.z,
                 walls.size());
  }
}

}  // namespace

void StepWorld(WorldSteps& steps, ScriptHost& host, double frameDt) {
  steps.owed += steps.speed;
  const double dt = steps.fixedDt ? *steps.fixedDt : frameDt;
  for (; steps.owed >= 1.0; steps.owed -= 1.0) Step(steps, host, dt);
}
