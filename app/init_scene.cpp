/*
 * InitScene runs the fixed GL state, the image loads, the menu and the start pose in that order,
 * and needs the window's GL context to be current. LoadSceneImages writes each texture id into
 * SceneTextures through the table's member pointer. The CentredWindowPosition overloads are used
 * before the window is created.
 */
#include "app/init_scene.h"

#include <GL/freeglut.h>

#include "app/commands.h"
#include "gl/gl_error.h"

void InitScene(TextureCache& cache, SceneTextures& textures, Camera& camera,
               void (*onMenu)(int value), const std::string& folder) {
  SetFixedGLState();
  LoadSceneImages(cache, textures, folder);
  ReportGLError();
  BuildMenu(onMenu);
  SetStartPose(camera);
}

void SetFixedGLState() {
  glClearColor(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  ReportGLError();
  glEnable(GL_DEPTH_TEST);
  ReportGLError();
  glEnable(GL_TEXTURE_2D);
  ReportGLError();
  // No blend function is set: the default factors (one, zero) replace what
  // is in the frame buffer.
  glEnable(GL_BLEND);
  ReportGLError();
}

void LoadSceneImages(TextureCache& cache, SceneTextures& textures, const std::string& folder) {
  for (const SceneImage& image : kSceneImages) {
    std::uint32_t id = 0;
    // With an empty folder the bare name is used, such as "Data/Image_04.bmp"; with "/opt/t" it
    // becomes "/opt/t/Data/Image_04.bmp".
    const std::string path = folder.empty() ? image.fileName : folder + "/" + image.fileName;
    cache.GetTextureId(path.c_str(), id, image.mipmapped, image.repeat);
    // Entries with a null member are still requested from the cache, but their id is not stored.
    if (image.id != nullptr) textures.*image.id = id;
  }
}

void BuildMenu(void (*onMenu)(int value)) {
  const int menu = glutCreateMenu(onMenu);
  for (const MenuEntry& entry : kMenuEntries) glutAddMenuEntry(entry.text, entry.value);
  glutSetMenu(menu);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}

void SetStartPose(Camera& camera) {
  camera.position = {10.5f, 25.0f, -6.0f};
  camera.pitch = 60.0f;
  // No mouse event has arrived yet: this only derives view and left.
  camera.Turn(0, 0);
}

WindowPosition CentredWindowPosition(int screenWidth, int screenHeight, int width, int height) {
  // For example, a 1920 by 1080 screen and a 500 by 500 window give 960 − 250 = 710 and 540 − 250
  // = 290.
  return {screenWidth / 2 - width / 2, screenHeight / 2 - height / 2};
}

WindowPosition CentredWindowPosition(const ScreenArea& monitor, int width, int height) {
  const WindowPosition inside = CentredWindowPosition(monitor.width, monitor.height, width, height);
  // The monitor's origin is added, so the same window on a monitor at x 1920 lands at 2630.
  return {monitor.x + inside.x, monitor.y + inside.y};
}
