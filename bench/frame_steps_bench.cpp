// Where a frame of the default world goes: the frame's drawing steps added one
// at a time, each against the clear-and-swap floor, and one full-window quad
// with texturing, blending and the depth test all off, the least that any
// drawing over the whole window costs on this renderer. Diagnostics for the
// whole-frame figures; no target of their own.

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include "app/frame_cycle.h"
#include "app/init_scene.h"
#include "bench_scene.h"
#include "render/meshes.h"
#include "script/world_contract.h"

namespace {

// The marker's bob and the counter's frame time.
constexpr double kFrame = 1.0 / 60.0;

// The steps of DrawFrame, in its order; a step count of n draws the first n.
enum Step { kSkybox = 1, kFloor, kPickMarker, kWorldView, kHud, kFrameRate };

void DrawSteps(Shell& shell, int steps) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, 0);
  shell.camera.Apply();
  if (steps >= kSkybox) DrawSkybox(500.0f, shell.textures);
  if (steps >= kFloor) {
    glPushMatrix();
    glTranslatef(0.5f, 0.0f, 0.5f);
    DrawFloor(shell.textures);
    glPopMatrix();
  }
  if (steps >= kPickMarker) DrawPickMarker(shell.marker, shell.pickedPoint, kFrame, shell.textures);
  if (steps >= kWorldView) {
    WorldPositions positions;
    ReadWorldPositions(shell.scriptHost, positions);
    glPushMatrix();
    glTranslatef(0.0f, 0.5f, 0.0f);
    DrawWorldView(positions, shell.textures);
    glPopMatrix();
  }
  if (steps >= kHud) DrawHud(ReadNeeds(shell.scriptHost), 500.0f, 500.0f);
  if (steps >= kFrameRate) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(1, 1, 1, 1);
    DrawFrameRate(shell.frameRate, kFrame, 500.0f, 500.0f);
  }
  glFlush();
  glutSwapBuffers();
}

// Arguments 1 to 6: the skybox, then the floor, the pick marker, the world
// view, the need bars and the frame-rate counter in turn.
void BM_FrameSteps(benchmark::State& state) {
  BenchScene scene(DefaultWorldPath());
  const int steps = static_cast<int>(state.range(0));
  RunAgainstFloor(state, [&] { DrawSteps(scene.State(), steps); });
}
BENCHMARK(BM_FrameSteps)
    ->DenseRange(kSkybox, kFrameRate)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// One untextured, unblended quad over the whole window without the depth
// test, in the program's projection.
void BM_FullWindowFlatQuad(benchmark::State& state) {
  EnsureBenchWindow();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  RunAgainstFloor(state, [] {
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
  });
  SetFixedGLState();  // back to the program's state for what runs next
}
BENCHMARK(BM_FullWindowFlatQuad)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
