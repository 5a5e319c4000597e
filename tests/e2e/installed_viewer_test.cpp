// The installed viewer, moved away from where it was installed and started
// in an empty folder far from the source tree: it opens the installed
// default world with the installed images, shows its error box through the
// installed window program, and the installed tools/run-world.sh opens an
// example world of the installed tree with its check.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "support/app_run.h"
#include "support/installed_copy.h"

namespace {

class InstalledViewer : public InstalledCopyTest {
protected:

  // A program of the copy, run in an empty folder as a user's shell runs it:
  // BUILD, which the tools honour, empty.
  static AppOptions Program(const std::string& name, std::vector<std::string> arguments = {}) {
    AppOptions options;
    options.emptyFolder = true;
    options.program = (copy->Programs() / name).string();
    options.arguments = std::move(arguments);
    options.environment = {{"BUILD", ""}, {"TENDWELL_HOME", ""}};
    return options;
  }
};

TEST_F(InstalledViewer, OpensTheInstalledDefaultWorldWithItsImagesFromAnEmptyFolder) {
  AppRun app(Program("tendwell"));
  RunCommand("xdotool mousemove 0 0");  // the pointer off the window: no picks
  const auto window = app.WaitForWindow(kViewerTitle);
  ASSERT_TRUE(window) << app.Stderr();
  Pause(1.0);
  const Capture capture = app.Grab(*window);
  capture.SavePng("/tmp/tendwell-installed-viewer.png");
  ASSERT_EQ(capture.width, 500);
  // The sky below the floor's near edge wears its picture: many colours,
  // hardly any of the plain white an untextured sky would be.
  int white = 0;
  std::set<std::tuple<int, int, int>> colours;
  for (int y = 450; y < 500; ++y) {
    for (int x = 0; x < 500; ++x) {
      const Rgb p = capture.At(x, y);
      white += (p.r == 255 && p.g == 255 && p.b == 255) ? 1 : 0;
      colours.insert({p.r, p.g, p.b});
    }
  }
  EXPECT_LT(white, 500 * 50 / 10);
  EXPECT_GT(colours.size(), 20u);
  app.RequestClose(*window);
  EXPECT_EQ(app.WaitExit(), 0);
  EXPECT_EQ(app.Stderr(), "");
}

TEST_F(InstalledViewer, ShowsItsErrorBoxThroughTheInstalledWindowProgram) {
  AppRun app(Program("tendwell", {"--script", "missing.lua"}));
  const auto box = app.WaitForWindow("ERROR");
  ASSERT_TRUE(box) << app.Stderr() << " exit " << app.WaitExit(1.0).value_or(-1);
  EXPECT_NE(app.Stderr().find("cannot open missing.lua"), std::string::npos) << app.Stderr();
  app.Focus(*box);
  app.Key("Return");
  EXPECT_EQ(app.WaitExit(), 0);
}

TEST_F(InstalledViewer, TheRunWorldCommandOpensAnInstalledExampleWorldWithItsCheck) {
  AppRun app(Program("tendwell-run-world", {"worlds/maze.lua"}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  // The check beside it is the installed runner's, on the installed world.
  EXPECT_TRUE(app.WaitUntil(60.0, [&] { return app.Stderr().find("check passed") != std::string::npos; }))
      << app.Stderr();
  EXPECT_NE(app.Stderr().find((copy->Tree() / "worlds/maze.lua").string()), std::string::npos) << app.Stderr();
  EXPECT_EQ(app.Stderr().find(TENDWELL_SOURCE_DIR), std::string::npos) << app.Stderr();
  app.RequestClose(*window);
  EXPECT_TRUE(app.WaitExit(20.0));
}

}  // namespace
