// The benchmarks' floor drawing against the viewer's own frame: both draw one
// fixed world state in the same window, and every pixel must agree but those
// of the frame-rate digits, which show each drawing's own frame time.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_cycle.h"
#include "app/init_scene.h"
#include "floor_scene.h"
#include "support/gl_context.h"
#include "support/test_shell.h"

namespace {

constexpr int kSize = 500;
// "FPS: " is five 9-pixel cells from x 10; its baseline is at 480, and the
// glyphs reach 3 rows below it and 11 above.
constexpr int kDigitsLeft = 55;
constexpr int kDigitsBottom = 477;
constexpr int kDigitsTop = 492;

bool InDigits(int x, int y) { return x >= kDigitsLeft && y >= kDigitsBottom && y < kDigitsTop; }

// For a person to look at when the drawings differ.
void SavePpm(const std::string& path, const std::vector<unsigned char>& rgb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", kSize, kSize);
  for (int y = kSize - 1; y >= 0; --y) std::fwrite(&rgb[y * kSize * 3], 1, kSize * 3, file);
  std::fclose(file);
}

struct FixedState {
  const char* what;
  double hunger, thirst, tired, playerState;
  const char* placed;  // Lua that fills the lists
  float mouseX, mouseY;
};

TEST(FloorScene, DrawsTheViewersPixelsForAFixedWorld) {
  EnsureGLContext();
  const FixedState states[] = {
      {"items of every kind round the marker, a grey backing, thirst green", 0.3, 0.8, 1.2, 6,
       "foodPos = { size = 2, { 8, 8 }, { 12, 14 } }\n"
       "waterPos = { size = 1, { 11, 9 } }\n"
       "caffeinePos = { size = 1, { 9, 11 } }\n"
       "wallPos = { size = 3, { 10, 11 }, { 11, 11 }, { 4, 16 } }\n",
       250, 250},
      {"items beyond the floor, a fill past its backing, tired green", 1.5, 0.0, 0.49, 7,
       "foodPos = { size = 1, { -2, 24 } }\n"
       "wallPos = { size = 2, { 23, 5 }, { 19, 19 } }\n",
       400, 120},
  };
  for (const FixedState& s : states) {
    TestShell objects(FixedWorldScript(s.hunger, s.thirst, s.tired, s.playerState, s.placed));
    Shell& shell = objects.shell;
    InitScene(objects.textureCache, shell.textures, objects.camera, [](int) {});
    ReshapeView(shell.window, kSize, kSize);
    shell.input.mouseX = s.mouseX;
    shell.input.mouseY = s.mouseY;
    objects.clock.now += 125;  // a frame of 0.125 s: the marker's phase is 0.25
    DrawFrame(shell, UpdateFrame(shell));
    const std::vector<unsigned char> viewer = BackBufferRgb();

    FloorScene floor(objects.scriptFile.Path(), kSize, kSize);
    floor.mouseX = s.mouseX;
    floor.mouseY = s.mouseY;
    floor.Update(0.125);
    floor.Draw();
    const std::vector<unsigned char> drawn = BackBufferRgb();

    int differing = 0;
    int first = -1;
    for (int i = 0; i < kSize * kSize; ++i) {
      if (InDigits(i % kSize, i / kSize)) continue;
      if (viewer[i * 3] != drawn[i * 3] || viewer[i * 3 + 1] != drawn[i * 3 + 1] ||
          viewer[i * 3 + 2] != drawn[i * 3 + 2]) {
        if (first < 0) first = i;
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << s.what << ": first at x " << first % kSize << ", y "
                            << first / kSize << " (both pictures in /tmp/tendwell-floor-*.ppm)";
    if (differing > 0) {
      SavePpm("/tmp/tendwell-floor-viewer.ppm", viewer);
      SavePpm("/tmp/tendwell-floor-floor.ppm", drawn);
    }
  }
}

}  // namespace
