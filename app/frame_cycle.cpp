/*
 * RunFrame drives each frame: UpdateFrame ticks the clock, picks the ground point under the
 * pointer into the Shell, steps the world and flies the camera, then DrawFrame draws with that
 * same dt and reads pickedPoint for the marker. ReshapeView resets the projection and stores the
 * window size, which the next pick and the HUD read. The camera's minimum height is enforced in
 * DrawFrame, after the fly step, so the next frame's pick already sees the clamped pose.
 */
#include "app/frame_cycle.h"

#include <GL/freeglut.h>

#include "camera/ground_pick.h"
#include "camera/projection.h"
#include "render/meshes.h"
#include "app/world_steps.h"
#include "script/world_contract.h"

double UpdateFrame(Shell& shell) {
  // Tick must come first so that Delta below returns this frame's elapsed time rather than the
  // previous one.
  shell.frameTimer.Tick();
  // Picked with this moment's pose, before flying and the height limit.
  shell.pickedPoint = PickGround(shell.camera, shell.window.width, shell.window.height,
                                 shell.input.mouseX, shell.input.mouseY);
  // Read once, so the world step, the fly step and DrawFrame all use the same value.
  const double dt = shell.frameTimer.Delta();
  StepWorld(shell.steps, shell.scriptHost, dt);
  if (shell.input.flyHeld) {
    // For example, a frame of 0.016 seconds moves the camera 0.16 units along its view direction.
    const float step = static_cast<float>(dt * kFlySpeed);
    shell.camera.position = shell.camera.position + shell.camera.view * step;
  }
  return dt;
}

void DrawFrame(Shell& shell, double dt) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(1, 1, 1, 1);

  Camera& camera = shell.camera;
  // For example, a fly that leaves y at 3.2 is raised to 4.0 before Apply, so this frame is drawn
  // from the clamped height.
  if (camera.position.y < kMinCameraHeight) camera.position.y = kMinCameraHeight;
  camera.Apply();

  DrawSkybox(500.0f, shell.textures);
  glPushMatrix();
  // The push and pop keep this shift from reaching the drawing that follows.
  glTranslatef(0.5f, 0.0f, 0.5f);
  DrawFloor(shell.textures);
  glPopMatrix();

  DrawPickMarker(shell.marker, shell.pickedPoint, dt, shell.textures);
  // Fresh lists every frame: no copy of the world outlives the frame.
  WorldPositions positions;
  ReadWorldPositions(shell.scriptHost, positions);
  // Lifts the unit cubes so that every object stands on the floor.
  glPushMatrix();
  glTranslatef(0.0f, 0.5f, 0.0f);
  DrawWorldView(positions, shell.textures);
  glPopMatrix();

  DrawHud(ReadNeeds(shell.scriptHost), shell.window.width, shell.window.height);
  // Reset after the HUD, so the frame-rate drawing starts untextured and in opaque white, whatever
  // state the HUD left behind.
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4f(1, 1, 1, 1);
  DrawFrameRate(shell.frameRate, dt, shell.window.width, shell.window.height);
}

void RunFrame(Shell& shell) {
  const double dt = UpdateFrame(shell);
  DrawFrame(shell, dt);
  glFlush();
  glutSwapBuffers();
}

Viewport ViewportFor(int width, int height) {
  // This keeps the aspect division from dividing by zero; for example, 640 by 0 becomes 640 by 1,
  // giving an aspect of 640.
  if (height == 0) height = 1;
  return {width, height, static_cast<float>(width) / static_cast<float>(height)};
}

void ReshapeView(WindowSize& window, int width, int height) {
  const Viewport viewport = ViewportFor(width, height);
  glViewport(0, 0, viewport.width, viewport.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The projection is rebuilt only on reshape; the modelview is left as identity, and DrawFrame
  // loads identity again anyway.
  gluPerspective(kFieldOfViewDegrees, viewport.aspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  window.width = static_cast<float>(viewport.width);
  window.height = static_cast<float>(viewport.height);
}
