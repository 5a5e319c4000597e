// tools/run-world.sh opens any world in the real viewer: the world's folder,
// with a lib/ beside it, is staged where the viewer's fixed paths look, and the
// viewer runs it in its window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {

TEST(RunWorld, OpensAWorldFromAnyFolderWithItsLibraryInTheViewer) {
  // A world that takes its agent's place from a library beside it and says
  // so on the console once it has loaded.
  const fs::path folder = fs::temp_directory_path() / ("tendwell-run-world-" + std::to_string(getpid()));
  const std::string name = "run_world_e2e_" + std::to_string(getpid());
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "lib" / "start.lua") << "return { 4, 17 }\n";
  std::ofstream(folder / (name + ".lua"))
      << "local here = debug.getinfo(1, 'S').source:match('^@(.*[/\\\\])') or ''\n"
         "foodPos, waterPos, caffeinePos, wallPos = { size = 0 }, { size = 0 }, { size = 0 }, { size = 0 }\n"
         "fridgePos, sinkPos, bedPos = { 3, 3 }, { 18, 3 }, { 18, 18 }\n"
         "playerPos = dofile(here .. 'lib/start.lua')\n"
         "hunger, thirst, tired, playerState = 0.5, 0.5, 0.5, 6\n"
         "print(string.format('staged world loaded, agent at %d,%d', playerPos[1], playerPos[2]))\n"
         "function Update() end\n"
         "function AddFood() end function AddWater() end function AddCaffeine() end function AddWall() end\n";

  AppOptions options;
  options.program = fs::relative(fs::path(TENDWELL_SOURCE_DIR) / "tools/run-world.sh", TENDWELL_BINARY_DIR);
  options.arguments = {(folder / (name + ".lua")).string()};
  options.environment = {{"BUILD", TENDWELL_BINARY_DIR}};
  AppRun app(options);
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_FALSE(app.HasWindow("ERROR"));

  const fs::path stage = fs::path(TENDWELL_BINARY_DIR) / "worlds" / name;
  EXPECT_EQ(ReadFile(stage / "Data/Scripts/AgentWorld.lua"), ReadFile(folder / (name + ".lua")));
  EXPECT_TRUE(fs::exists(stage / "Data/Image_12.bmp"));
  // The viewer draws it: the thirst label is lit, as playerState 6 asks.
  const Capture capture = app.Grab(*window);
  int green = 0;
  for (int y = 55; y < 70; ++y) {
    for (int x = 70; x < 130; ++x) green += capture.At(x, y).g > 200 && capture.At(x, y).r < 60 ? 1 : 0;
  }
  EXPECT_GT(green, 20) << "no green Thirst label";

  app.RequestClose(*window);
  EXPECT_TRUE(app.WaitExit(20.0));
  // The console is flushed at exit.
  EXPECT_NE(app.Stdout().find("staged world loaded, agent at 4,17"), std::string::npos) << app.Stdout();
  fs::remove_all(stage);
  fs::remove_all(folder);
}

TEST(RunWorld, SaysSoWhenThereIsNoWorldThere) {
  AppOptions options;
  options.program = fs::relative(fs::path(TENDWELL_SOURCE_DIR) / "tools/run-world.sh", TENDWELL_BINARY_DIR);
  options.arguments = {"/nonexistent/world.lua"};
  AppRun app(options);
  const auto code = app.WaitExit(20.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  EXPECT_NE(app.Stderr().find("no world script at /nonexistent/world.lua"), std::string::npos) << app.Stderr();
  EXPECT_FALSE(app.HasWindow(kViewerTitle));
}

}  // namespace
