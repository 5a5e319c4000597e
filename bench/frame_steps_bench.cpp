// Where a frame's time goes, and what drawing it otherwise would save. Both
// use the floor drawing, which draws the viewer's picture in the viewer's
// order for less than the viewer does, in the same window; diagnostics, with
// no target of their own. The argument is the world: 0 for
// Data/Scripts/AgentWorld.lua, otherwise that many items, one to a cell.

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/init_scene.h"
#include "bench_scene.h"

namespace {

std::string WorldFor(int items) { return items == 0 ? DefaultWorldPath() : WriteItemWorld(items); }

// One drawing of the current state, swapped; the world does not move.
std::function<void()> Drawn(FloorScene& scene, FloorDrawing drawing) {
  return [&scene, drawing] {
    scene.Draw(drawing);
    glutSwapBuffers();
  };
}

// The frame's steps added one at a time, each drawing in its own blocks: a
// step's share is what it adds, as a part of the whole frame (the drawing and
// the update before it: clock, pick, the script's Update). Text costs are
// given clipped, as the viewer draws it, and unclipped, as it was drawn.
void BM_FrameShares(benchmark::State& state) {
  BenchFloor floor(WorldFor(static_cast<int>(state.range(0))));
  FloorScene& scene = floor.scene;
  scene.Update(1.0 / 60.0);
  struct Step {
    const char* name;
    FloorStep last;
  };
  constexpr Step kSteps[] = {
      {"sky", FloorStep::kSky},         {"ground", FloorStep::kGround},
      {"marker", FloorStep::kMarker},   {"objects", FloorStep::kObjects},
      {"bars", FloorStep::kBars},       {"labels", FloorStep::kLabels},
      {"rate", FloorStep::kRate},
  };
  std::vector<Drawing> drawings = {{"clear_swap", EmptyFrame}};
  for (const Step& step : kSteps) {
    drawings.push_back({step.name, Drawn(scene, {.lastStep = step.last})});
  }
  drawings.push_back({"unclipped", Drawn(scene, {.clipText = false})});
  drawings.push_back({"update", [&] { scene.Frame(); }});
  // The overlay over a cleared window: bars alone, then with the text
  // clipped and unclipped; small beside the scene, so less noisy.
  drawings.push_back(
      {"overlay_bars", Drawn(scene, {.lastStep = FloorStep::kBars, .overlayAlone = true})});
  drawings.push_back({"overlay_text", Drawn(scene, {.overlayAlone = true})});
  drawings.push_back({"overlay_unclipped", Drawn(scene, {.clipText = false, .overlayAlone = true})});
  const std::vector<Cost> costs = CostsInTurn(state, drawings);

  // In drawing order: clear and swap, the seven steps, the unclipped text,
  // the whole frame with its update, then the overlay alone. Shares in
  // wall-clock time, which holds the X server's part of the swap, and in
  // the processor time of the process's threads, steadier under load.
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    state.counters[drawings[i].name + "_ms"] = costs[i].wall * 1e3;
  }
  const Cost& whole = costs[9];
  for (std::size_t i = 0; i <= 9; ++i) {
    if (i == 8) continue;  // the unclipped drawing is no step
    const Cost before = i == 0 ? Cost{} : costs[i == 9 ? 7 : i - 1];
    const std::string& name = drawings[i].name;
    state.counters[name + "_share"] = (costs[i].wall - before.wall) / whole.wall;
    state.counters[name + "_cpu_share"] = (costs[i].cpu - before.cpu) / whole.cpu;
  }
  // Labels and counter: over the drawing up to the bars, and alone.
  auto text = [&](const char* name, std::size_t with, std::size_t without) {
    state.counters[std::string(name) + "_ms"] = (costs[with].wall - costs[without].wall) * 1e3;
    state.counters[std::string(name) + "_cpu_ms"] = (costs[with].cpu - costs[without].cpu) * 1e3;
  };
  text("text", 7, 5);
  text("unclipped_text", 8, 5);
  text("text_alone", 11, 10);
  text("unclipped_text_alone", 12, 10);
}
BENCHMARK(BM_FrameShares)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->MinTime(6.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// How many pixels of the window two drawings of the same state disagree on.
int DifferingPixels(FloorScene& scene, const FloorDrawing& a, const FloorDrawing& b) {
  std::vector<unsigned char> first(500 * 500 * 3), second(first.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  scene.Draw(a);
  glReadPixels(0, 0, 500, 500, GL_RGB, GL_UNSIGNED_BYTE, first.data());
  scene.Draw(b);
  glReadPixels(0, 0, 500, 500, GL_RGB, GL_UNSIGNED_BYTE, second.data());
  int count = 0;
  for (std::size_t i = 0; i < first.size(); i += 3) {
    if (first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2]) {
      ++count;
    }
  }
  return count;
}

// Ways below the floor that the viewer's drawing order does not allow, each
// against the floor drawing of the same state: the sky drawn after the
// objects, so that the depth test rejects what the ground and the boxes
// hide before it is textured; only the cube faces that face the eye; every
// group's boxes transformed here and sent as one batch, with no matrix
// change between them; and all three. <option>_ratio is the option's time
// over the floor's, <option>_pixels how many pixels it changes.
void BM_FloorOptions(benchmark::State& state) {
  BenchFloor floor(WorldFor(static_cast<int>(state.range(0))));
  FloorScene& scene = floor.scene;
  scene.Update(1.0 / 60.0);
  const FloorDrawing options[] = {
      {.skyLast = true},
      {.cullHiddenFaces = true},
      {.batchGroups = true},
      {.skyLast = true, .cullHiddenFaces = true, .batchGroups = true},
  };
  const char* names[] = {"sky_last", "culled", "batched", "all"};
  std::vector<Drawing> drawings = {{"floor", Drawn(scene, {})}};
  for (std::size_t i = 0; i < std::size(options); ++i) {
    state.counters[std::string(names[i]) + "_pixels"] = DifferingPixels(scene, {}, options[i]);
    drawings.push_back({names[i], Drawn(scene, options[i])});
  }
  const std::vector<Cost> costs = CostsInTurn(state, drawings);
  state.counters["floor_ms"] = costs[0].wall * 1e3;
  for (std::size_t i = 1; i < costs.size(); ++i) {
    state.counters[drawings[i].name + "_ratio"] = costs[i].wall / costs[0].wall;
  }
}
BENCHMARK(BM_FloorOptions)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// One untextured, unblended quad over the whole window without the depth
// test: the least that any drawing over the whole window costs here.
void BM_FullWindowFlatQuad(benchmark::State& state) {
  EnsureBenchWindow();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  auto quad = [] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(0.2f, 0.4f, 0.8f, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFlush();
    glutSwapBuffers();
  };
  RunAgainstFloors(state, quad, {{"empty", EmptyFrame}});
  SetFixedGLState();  // back to the program's state for what runs next
}
BENCHMARK(BM_FullWindowFlatQuad)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
