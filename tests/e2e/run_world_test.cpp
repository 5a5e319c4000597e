// tools/run-world.sh and make run open any world in the real viewer: the
// world loads from where it is (its messages name its own file), its lib/ and
// the default world are found from any folder, the world options reach the
// viewer as given, a contract check runs beside the viewer's start and speaks
// before the window, a world that hangs or would end the viewer is stopped,
// exit code 1 is explained, and --watch shows every saved edit in a new
// window, with its placements, without waiting for a slow check.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "support/app_run.h"
#include "support/fixed_world.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own for worlds, with a name a shell would split.
class WorldFolder {
public:
  WorldFolder() : path(fs::temp_directory_path() / ("tendwell run world's " + std::to_string(getpid()))) {
    fs::create_directories(path / "lib");
  }
  ~WorldFolder() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    return (path / name).string();
  }

  fs::path path;
};

AppOptions RunWorld(std::vector<std::string> arguments) {
  AppOptions options;
  options.program = fs::relative(fs::path(TENDWELL_SOURCE_DIR) / "tools/run-world.sh", TENDWELL_BINARY_DIR);
  options.arguments = std::move(arguments);
  options.environment = {{"BUILD", TENDWELL_BINARY_DIR}};
  return options;
}

// Ends the script as Ctrl-C in its terminal would; the viewer goes with it,
// window and all, before the script ends.
void Stop(AppRun& app) {
  kill(app.Pid(), SIGTERM);
  EXPECT_TRUE(app.WaitExit(20.0));
  EXPECT_FALSE(app.HasWindow(kViewerTitle)) << "a viewer outlived its script";
}

// How many processes run this world as a viewer or a check: those whose
// command line holds --script WORLD, wherever they are, orphans included.
int ProgramsOpening(const std::string& world) {
  const std::string wanted = std::string("--script") + '\0' + world + '\0';
  int found = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    found += ReadFile((entry.path() / "cmdline").string()).find(wanted) != std::string::npos ? 1 : 0;
  }
  return found;
}

// Lines of FixedWorldScript() before its extra text.
int FixedWorldLines() {
  const std::string text = FixedWorldScript();
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Which need's label the heads-up display lights green: "hunger", "thirst",
// "tired" or "" (the labels' rows from the top of the 500-pixel window).
std::string LitLabel(const Capture& capture) {
  const struct {
    const char* name;
    int top;
  } labels[] = {{"hunger", 38}, {"thirst", 53}, {"tired", 68}};
  for (const auto& label : labels) {
    int green = 0;
    for (int y = label.top; y < label.top + 12 && y < capture.height; ++y) {
      for (int x = 70; x < 130 && x < capture.width; ++x) {
        const Rgb p = capture.At(x, y);
        green += p.r == 0 && p.g == 255 && p.b == 0 ? 1 : 0;
      }
    }
    if (green > 30) return label.name;
  }
  return "";
}

// The window shows before its first frame is drawn, and on a busy machine
// the grab may come between the two: grab until the label is lit, for as
// long as the program makes progress. Returns the last label seen.
std::string WaitForLitLabel(AppRun& app, unsigned long window, const std::string& expected) {
  std::string lit;
  app.WaitUntil(60.0, [&] { return (lit = LitLabel(app.Grab(window))) == expected; });
  return lit;
}

// The world with the given playerState, set in the main chunk.
std::string WorldInState(const std::string& state, const std::string& extra = "") {
  return FixedWorldScript(0.5, 0.5, 0.5, 0, "playerState = " + state + "\n" + extra);
}

// Whether a window of the viewer, the newest one, lights the label: X may
// give a new window the old one's id.
bool ViewerShows(AppRun& app, const std::string& lit) {
  const std::string ids = RunCommand("xdotool search --onlyvisible --name '^" + std::string(kViewerTitle) + "$'");
  unsigned long id = 0;
  return std::sscanf(ids.c_str(), "%lu", &id) == 1 && LitLabel(app.Grab(id)) == lit;
}

// Makes a change and waits for a viewer showing lit (the old world cannot
// light it), for as long as anything makes progress; prints how long it took.
bool ChangeShows(AppRun& app, const std::string& what, const std::function<void()>& change, const std::string& lit) {
  const auto saved = std::chrono::steady_clock::now();
  change();
  const bool done = app.WaitUntil(60.0, [&] { return ViewerShows(app, lit); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
  std::printf("%s: the new world showed after %.2f s\n", what.c_str(), seconds);
  return done;
}

// Saves text as file, as most editors do: in place.
bool SaveShows(AppRun& app, const WorldFolder& folder, const std::string& file, const std::string& text,
               const std::string& lit) {
  return ChangeShows(app, file + " saved", [&] { folder.Write(file, text); }, lit);
}

// Saves text as file as other editors do: a new file renamed over the old.
bool ReplaceShows(AppRun& app, const WorldFolder& folder, const std::string& file, const std::string& text,
                  const std::string& lit) {
  return ChangeShows(app, file + " replaced", [&] {
    const fs::path saved = folder.path / file;
    const fs::path fresh = saved.parent_path() / ("." + saved.filename().string() + ".new");
    std::ofstream(fresh) << text;
    fs::rename(fresh, saved);
  }, lit);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Re-points link (a file's or a folder's, by folder) from the world it leads
// to, first, to the one at other and back, both ways a tool does it (ln -sfn:
// a new link renamed over the old; ln -sf: the link removed and made again),
// each shown by the viewer; a save at movedWorld (under other) in between is
// shown too. Then movedWorld is no longer the world: its save restarts
// nothing, while one of keptWorld (under first) does. The worlds start in
// the states of tired (other) and hunger (first).
void ExpectFollowsTheLinkRePointed(AppRun& app, const WorldFolder& folder, const std::string& what, const fs::path& link,
                                   const fs::path& first, const fs::path& other, bool toFolder,
                                   const std::string& movedWorld, const std::string& keptWorld) {
  const auto make = [&](const fs::path& target, const fs::path& at) {
    if (toFolder) {
      fs::create_directory_symlink(target, at);
    } else {
      fs::create_symlink(target, at);
    }
  };
  EXPECT_TRUE(ChangeShows(app, what + " led elsewhere", [&] {
    const fs::path fresh = link.parent_path() / ("." + link.filename().string() + ".new");
    make(other, fresh);
    fs::rename(fresh, link);
  }, "tired")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, movedWorld, WorldInState("6"), "thirst")) << app.Stderr();
  EXPECT_TRUE(ChangeShows(app, what + " led back", [&] {
    fs::remove(link);
    make(first, link);
  }, "hunger")) << app.Stderr();
  const int restarts = Count(app.Stderr(), "changed: restarting the viewer");
  folder.Write(movedWorld, WorldInState("7"));
  EXPECT_TRUE(SaveShows(app, folder, keptWorld, WorldInState("6"), "thirst")) << app.Stderr();
  EXPECT_EQ(Count(app.Stderr(), "changed: restarting the viewer"), restarts + 1) << app.Stderr();
}

// Placements that each take half a second of processor time: the check's
// 120 simulated seconds, with its two hundred-odd placements, would take about
// two minutes, while the viewer, which makes none, runs as usual.
std::string SlowToCheck(double state) {
  return FixedWorldScript(0.5, 0.5, 0.5, state,
                          "local function Burn() local start = os.clock() while os.clock() - start < 0.5 do end end\n"
                          "function AddFood() Burn() end\nfunction AddWater() Burn() end\n"
                          "function AddCaffeine() Burn() end\nfunction AddWall() Burn() end\n");
}

TEST(RunWorld, OpensAWorldFromAnyFolderWithItsLibraryInTheViewer) {
  // A world that takes its agent's place from a library beside it and says
  // so on the console once it has loaded.
  WorldFolder folder;
  folder.Write("lib/start.lua", "return { 4, 17 }\n");
  const std::string world = folder.Write(
      "run_world_e2e.lua",
      FixedWorldScript(0.5, 0.5, 0.5, 6,
                       "playerPos = require 'start'\n"
                       "print(string.format('staged world loaded, agent at %d,%d', playerPos[1], playerPos[2]))\n"));

  AppRun app(RunWorld({world}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_FALSE(app.HasWindow("ERROR"));
  EXPECT_EQ(WaitForLitLabel(app, *window, "thirst"), "thirst");  // playerState 6, drawn

  app.RequestClose(*window);
  const auto code = app.WaitExit(20.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << app.Stderr();
  EXPECT_NE(app.Stdout().find("staged world loaded, agent at 4,17"), std::string::npos) << app.Stdout();
}

TEST(RunWorld, TheViewersErrorBoxNamesTheAuthorsFileAndLine) {
  WorldFolder folder;
  // Line 19 raises, after FixedWorldScript's 17 lines and one of its own.
  const std::string world =
      folder.Write("raises.lua", FixedWorldScript(0.5, 0.5, 0.5, 0, "function Update(dt)\n  error('no clock')\nend\n"));
  AppRun app(RunWorld({"--no-check", world}));
  ASSERT_TRUE(app.WaitForWindow("ERROR", 60.0)) << app.Stderr();
  // The box's text is copied to standard error.
  ASSERT_TRUE(app.WaitUntil(20.0, [&] { return app.Stderr().find("no clock") != std::string::npos; }));
  EXPECT_NE(app.Stderr().find(world + ":19: no clock"), std::string::npos) << app.Stderr();
  EXPECT_EQ(app.Stderr().find("Data/Scripts/AgentWorld.lua"), std::string::npos) << app.Stderr();
  Stop(app);
}

TEST(RunWorld, SetAndSpeedReachTheWorldInTheViewer) {
  WorldFolder folder;
  // STATE lights a label; the world's clock passes 1000 s only when its time
  // runs fast, and then lights "Tired".
  const std::string world = folder.Write(
      "tuned.lua", FixedWorldScript(0.5, 0.5, 0.5, 0,
                                    "STATE = 5\nclock = 0\n"
                                    "function Update(dt) clock = clock + dt  playerState = clock > 1000 and 7 or STATE end\n"));
  struct Case {
    std::vector<std::string> arguments;
    const char* lit;
  };
  const Case cases[] = {
      {{world}, "hunger"},
      {{"--set", "STATE=6", world}, "thirst"},
      {{"--speed", "1000", world}, "tired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lit);
    AppRun app(RunWorld(c.arguments));
    const auto window = app.WaitForWindow(kViewerTitle, 60.0);
    ASSERT_TRUE(window) << app.Stderr();
    EXPECT_EQ(WaitForLitLabel(app, *window, c.lit), c.lit);
    Stop(app);
  }
  // A name the world does not have stops before the window, naming the
  // nearest one.
  AppRun typo(RunWorld({"--set", "STATES=6", world}));
  const auto code = typo.WaitExit(60.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 2);
  EXPECT_NE(typo.Stderr().find("STATES is not defined by the script (did you mean STATE?)"), std::string::npos)
      << typo.Stderr();
}

TEST(RunWorld, ChecksTheWorldBeforeTheWindowAndExplainsExitCodeOne) {
  WorldFolder folder;
  // Warnings only: each in a line, then the verdict, and then the window.
  const std::string odd = folder.Write("odd.lua", FixedWorldScript(2.0, 0.5, 0.5, 0));
  AppRun warned(RunWorld({odd}));
  const auto window = warned.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << warned.Stderr();
  const std::string said = warned.Stderr();
  EXPECT_TRUE(std::regex_search(said, std::regex("(^|\n)warning: frame 1 .*: hunger is 2, outside 0 to 1\\.5")))
      << said;
  const std::size_t passed = said.find("run-world.sh: check passed in ");
  const std::size_t opened = said.find("run-world.sh: opening the viewer");
  EXPECT_NE(passed, std::string::npos) << said;
  EXPECT_NE(opened, std::string::npos) << said;
  EXPECT_LT(passed, opened) << said;
  Stop(warned);

  // Breaches, one in the first frame and two first reached after 45
  // simulated seconds, are reported before the window opens. One that would
  // end the viewer (a list or pair global that is not a table) keeps it shut.
  const std::string late = "clock = 0\nfunction Update(dt) clock = clock + dt\n  if clock > 45 then ";
  struct Case {
    const char* what;
    std::string world;
    const char* breach;  // regular expression
    bool opens;
  };
  const Case cases[] = {
      {"a misspelt pair global", FixedWorldScript() + "bedpos, bedPos = bedPos, nil\n",
       "check failed at frame 1 .*bedPos is nil, not a pair table; the world sets bedpos: did you mean bedPos\\?",
       false},
      {"a list gone at 45 s", FixedWorldScript(0.5, 0.5, 0.5, 0, late + "foodPos = nil end\nend\n"),
       "check failed at frame [0-9]+ \\(t=4[0-9]\\.[0-9]+ s.*: foodPos is nil, not a list table", false},
      {"an entry beyond size at 45 s",
       FixedWorldScript(0.5, 0.5, 0.5, 0, late + "wallPos = { size = 0, { 4, 4 } } end\nend\n"),
       "check failed at frame [0-9]+ \\(t=4[0-9]\\.[0-9]+ s.*: wallPos\\[1\\] is a table beyond size 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string world = folder.Write("breach.lua", c.world);
    AppRun app(RunWorld({world}));
    if (c.opens) {
      ASSERT_TRUE(app.WaitForWindow(kViewerTitle, 60.0)) << app.Stderr();
    } else {
      const auto code = app.WaitExit(60.0);
      ASSERT_TRUE(code);
      EXPECT_EQ(*code, 1);
    }
    const std::string err = app.Stderr();
    std::smatch breach;
    ASSERT_TRUE(std::regex_search(err, breach, std::regex(c.breach))) << err;
    const std::size_t opening = err.find("run-world.sh: opening the viewer");
    if (c.opens) {
      EXPECT_NE(opening, std::string::npos) << err;
      EXPECT_LT(static_cast<std::size_t>(breach.position(0)), opening) << err;
      Stop(app);
    } else {
      EXPECT_EQ(opening, std::string::npos) << err;
      EXPECT_NE(err.find("run-world.sh: the viewer would end or freeze at that breach: it is stopped"),
                std::string::npos)
          << err;
    }
  }

  // Without the check, the runner's own run names the frame that broke, a
  // list entry included, though the runner reads entries only on a row's.
  const std::string later = folder.Write(
      "later.lua", FixedWorldScript(0.25, 0.5, 0.75, 0,
                                    "local frames = 0\n"
                                    "function Update() frames = frames + 1\n"
                                    "  if frames == 40 then foodPos = { size = 1 } end end\n"));
  AppRun unchecked(RunWorld({"--no-check", later}));
  const auto laterCode = unchecked.WaitExit(60.0);
  ASSERT_TRUE(laterCode);
  EXPECT_EQ(*laterCode, 1);
  EXPECT_NE(unchecked.Stderr().find("run-world.sh: the viewer ended with exit code 1"), std::string::npos)
      << unchecked.Stderr();
  EXPECT_NE(unchecked.Stderr().find("run-world.sh: the runner found it: frame 40: foodPos[1] is nil, not a pair table"),
            std::string::npos)
      << unchecked.Stderr();
}

TEST(RunWorld, AWorldThatHangsIsStoppedWithItsLineAndLeavesNoWindow) {
  struct Case {
    const char* what;
    std::string extra;
    int line;     // of the endless loop, in the extra text
    bool window;  // whether the viewer gets as far as its window
  };
  const Case cases[] = {
      {"in Update",
       "local frames = 0\nfunction Update()\n  frames = frames + 1\n"
       "  if frames > 100 then while true do end end\nend\n",
       4, true},
      {"in its load", "while true do end\n", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldFolder folder;
    const std::string world = folder.Write("hangs.lua", FixedWorldScript(0.5, 0.5, 0.5, 0, c.extra));
    AppRun app(RunWorld({"--watch", world}));
    if (c.window) {
      ASSERT_TRUE(app.WaitForWindow(kViewerTitle, 60.0)) << app.Stderr();
    }
    // The check's budget ends the hang; the script then stops the viewer.
    ASSERT_TRUE(app.WaitUntil(120.0, [&] { return app.Stderr().find("window would freeze") != std::string::npos; }))
        << app.Stderr();
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("ran past its budget of 5 s of processor time at " + world + ":" +
                       std::to_string(FixedWorldLines() + c.line)),
              std::string::npos)
        << err;
    EXPECT_EQ(ProgramsOpening(world), 0) << "a viewer or a check still runs";
    EXPECT_TRUE(app.WaitUntil(20.0, [&] { return !app.HasWindow(kViewerTitle); }));
    EXPECT_TRUE(app.Running()) << "--watch waits for the next save";
    Stop(app);
  }
}

TEST(RunWorld, WatchShowsEachSavedEditInANewWindowWithItsPlacements) {
  WorldFolder folder;
  // lib/state.lua links to a file elsewhere, as the example worlds' engine
  // does: an edit of that file is an edit of the world's lib/ too.
  fs::create_directories(folder.path / "shared");
  folder.Write("shared/state.lua", "return 6\n");
  fs::create_symlink("../shared/state.lua", folder.path / "lib/state.lua");
  // The state comes from the wall that --place puts down: a label lights
  // only where the placement was made again after the restart.
  const auto placedWorld = [](const std::string& state) {
    return FixedWorldScript(0.5, 0.5, 0.5, 0, "function AddWall(x, z) playerState = " + state + " end\n");
  };
  const std::string world = folder.Write("watched.lua", placedWorld("require 'state'"));
  AppRun app(RunWorld({"--watch", "--place", "wall@3,3", world}));
  auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "thirst"), "thirst");

  EXPECT_TRUE(SaveShows(app, folder, "watched.lua", placedWorld("(require 'state') + 1"), "tired")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, "lib/state.lua", "return 4\n", "hunger")) << app.Stderr();
  EXPECT_NE(app.Stderr().find("changed: restarting the viewer"), std::string::npos) << app.Stderr();

  Stop(app);
}

TEST(RunWorld, WatchRestartsOnASaveWithoutWaitingForASlowCheckAndCtrlCStopsAll) {
  WorldFolder folder;
  const std::string world = folder.Write("slow.lua", SlowToCheck(5));
  // Ctrl-C reaches the script as it would from a terminal, even when the
  // tests run where SIGINT is ignored (which a child would inherit).
  struct sigaction interrupt = {}, saved = {};
  interrupt.sa_handler = SIG_DFL;
  sigaction(SIGINT, &interrupt, &saved);
  AppRun app(RunWorld({"--watch", world}));
  sigaction(SIGINT, &saved, nullptr);
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");
  EXPECT_NE(app.Stderr().find("run-world.sh: opening the viewer; the check goes on beside it"), std::string::npos)
      << app.Stderr();

  // The fix, quick to check, shows while the slow check still ran: it had
  // said nothing when it was cancelled. The fix's own check passes.
  ASSERT_TRUE(SaveShows(app, folder, "slow.lua", WorldInState("6"), "thirst")) << app.Stderr();
  std::string err = app.Stderr();
  const std::size_t restart = err.find("changed: restarting the viewer");
  ASSERT_NE(restart, std::string::npos) << err;
  for (const char* verdict : {"check passed", "check failed", "check stopped"}) {
    EXPECT_EQ(err.substr(0, restart).find(verdict), std::string::npos) << verdict << "\n" << err;
  }
  EXPECT_TRUE(std::regex_search(err, std::regex("run-world.sh: check cancelled after [0-9.]+ s: a newer save"))) << err;
  EXPECT_TRUE(app.WaitUntil(60.0, [&] {
    return app.Stderr().find("run-world.sh: check passed in ", restart) != std::string::npos;
  })) << app.Stderr();

  // Slow again: the window opens beside the check, which says how long it
  // has run. Ctrl-C then ends the script, the viewer and the check.
  ASSERT_TRUE(SaveShows(app, folder, "slow.lua", SlowToCheck(7), "tired")) << app.Stderr();
  const std::size_t again = app.Stderr().rfind("changed: restarting the viewer");
  EXPECT_TRUE(app.WaitUntil(60.0, [&] {
    return app.Stderr().find("run-world.sh: checking… 5 s", again) != std::string::npos;
  })) << app.Stderr();
  EXPECT_EQ(ProgramsOpening(world), 3) << "the viewer, the check and its wall-clock bound";
  kill(app.Pid(), SIGINT);
  const auto code = app.WaitExit(20.0);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 128 + SIGINT);
  EXPECT_EQ(ProgramsOpening(world), 0) << "a viewer or a check outlived the script";
  EXPECT_TRUE(app.WaitUntil(20.0, [&] { return !app.HasWindow(kViewerTitle); }));
}

// The watch reads its events line by line: a file named with line breaks
// that spell the script's own events (the viewer's end with a bad option's
// code, a save of the world) is a file like any other.
TEST(RunWorld, WatchTakesNoFileNameForAnEvent) {
  WorldFolder folder;
  const std::string world = folder.Write("named.lua", WorldInState("5"));
  AppRun app(RunWorld({"--watch", "--no-check", world}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");
  for (int generation = 1; generation <= 3; ++generation) {
    folder.Write("x\nended " + std::to_string(generation) + " 2\nx", "");
    folder.Write("x\nchecked " + std::to_string(generation) + " 1\nx", "");
  }
  folder.Write("x\nchanged named.lua\nx", "");
  folder.Write("x\nunwatched\nx", "");
  folder.Write("x\n1 world CLOSE_WRITE,CLOSE named.lua", "");
  folder.Write("\nnamed.lua", "");
  // A save after them: once it shows, they have all been read.
  EXPECT_TRUE(SaveShows(app, folder, "named.lua", WorldInState("6"), "thirst")) << app.Stderr();
  EXPECT_TRUE(app.Running()) << app.Stderr();
  EXPECT_EQ(Count(app.Stderr(), "changed: restarting the viewer"), 1) << app.Stderr();
  EXPECT_EQ(app.Stderr().find("the viewer ended"), std::string::npos) << app.Stderr();
  Stop(app);
}

// A world that is a link: the file it leads to is what is saved, in place or
// by a rename; a link changed to lead to another file shows that file, whose
// saves then count, and no longer the first's.
TEST(RunWorld, WatchFollowsAWorldThatIsALinkToWhereItLeads) {
  WorldFolder folder;
  fs::create_directories(folder.path / "elsewhere");
  fs::create_directories(folder.path / "linked");
  folder.Write("elsewhere/real.lua", WorldInState("5"));
  folder.Write("elsewhere/other.lua", WorldInState("7"));
  fs::create_symlink("../elsewhere/real.lua", folder.path / "linked/world.lua");
  AppRun app(RunWorld({"--watch", "--no-check", (folder.path / "linked/world.lua").string()}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");

  EXPECT_TRUE(SaveShows(app, folder, "elsewhere/real.lua", WorldInState("6"), "thirst")) << app.Stderr();
  EXPECT_TRUE(ReplaceShows(app, folder, "elsewhere/real.lua", WorldInState("7"), "tired")) << app.Stderr();
  EXPECT_TRUE(ReplaceShows(app, folder, "elsewhere/real.lua", WorldInState("5"), "hunger")) << app.Stderr();
  ExpectFollowsTheLinkRePointed(app, folder, "the link", folder.path / "linked/world.lua", "../elsewhere/real.lua",
                                "../elsewhere/other.lua", false, "elsewhere/other.lua", "elsewhere/real.lua");
  Stop(app);
}

// A world reached through a folder that is a link ("current", re-pointed
// to each new version): once the link leads elsewhere, the world there is
// shown and watched, and the old one no longer is.
TEST(RunWorld, WatchFollowsAFolderLinkThatIsRePointed) {
  WorldFolder folder;
  fs::create_directories(folder.path / "v1");
  fs::create_directories(folder.path / "v2");
  folder.Write("v1/w.lua", WorldInState("5"));
  folder.Write("v2/w.lua", WorldInState("7"));
  fs::create_directory_symlink("v1", folder.path / "current");
  AppRun app(RunWorld({"--watch", "--no-check", (folder.path / "current/w.lua").string()}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");
  ExpectFollowsTheLinkRePointed(app, folder, "the folder link", folder.path / "current", "v1", "v2", true, "v2/w.lua",
                                "v1/w.lua");
  Stop(app);
}

// git checkout, and editors that save a folder whole, remove the world's
// folder (or move it away) and make it again: the new folder, its world and
// its lib/ are watched as the old ones were.
TEST(RunWorld, WatchGoesOnWhenTheWorldsFolderIsRemovedOrMovedAndMadeAgain) {
  WorldFolder folder;
  const fs::path home = folder.path / "world";
  const std::string world = (home / "w.lua").string();
  const std::string text = WorldInState("require 'state'");
  const auto make = [&](const std::string& state) {
    fs::create_directories(home / "lib");
    folder.Write("world/lib/state.lua", "return " + state + "\n");
    folder.Write("world/w.lua", text);
  };
  make("5");
  AppRun app(RunWorld({"--watch", "--no-check", world}));
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");

  EXPECT_TRUE(ChangeShows(app, "the folder removed and made again", [&] {
    fs::remove_all(home);
    make("6");
  }, "thirst")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, "world/lib/state.lua", "return 7\n", "tired")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, "world/w.lua", WorldInState("5"), "hunger")) << app.Stderr();

  EXPECT_TRUE(ChangeShows(app, "the folder moved away and made again", [&] {
    fs::rename(home, folder.path / "world.old");
    make("6");
  }, "thirst")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, "world/lib/state.lua", "return 7\n", "tired")) << app.Stderr();
  EXPECT_TRUE(SaveShows(app, folder, "world/w.lua", WorldInState("5"), "hunger")) << app.Stderr();
  // The folder moved away is not the world's any more.
  const int restarts = Count(app.Stderr(), "changed: restarting the viewer");
  folder.Write("world.old/w.lua", WorldInState("7"));
  EXPECT_TRUE(SaveShows(app, folder, "world/w.lua", WorldInState("6"), "thirst")) << app.Stderr();
  EXPECT_EQ(Count(app.Stderr(), "changed: restarting the viewer"), restarts + 1) << app.Stderr();
  Stop(app);
}

TEST(RunWorld, ACheckPastItsWallTimeEndsSayingHowFarItGotAndTheViewerStays) {
  WorldFolder folder;
  const std::string world = folder.Write("slow.lua", SlowToCheck(5));
  AppOptions options = RunWorld({world});
  options.environment.emplace_back("CHECK_WALL_SECONDS", "2");
  AppRun app(options);
  const auto window = app.WaitForWindow(kViewerTitle, 60.0);
  ASSERT_TRUE(window) << app.Stderr();
  ASSERT_TRUE(app.WaitUntil(60.0, [&] {
    return app.Stderr().find("run-world.sh: check stopped after 2 s of wall time") != std::string::npos;
  })) << app.Stderr();
  EXPECT_TRUE(std::regex_search(app.Stderr(), std::regex("tendwell-sim: stopped by SIGTERM at frame [0-9]+ \\(t=")))
      << app.Stderr();
  EXPECT_EQ(ProgramsOpening(world), 1) << "the viewer alone";
  EXPECT_EQ(WaitForLitLabel(app, *window, "hunger"), "hunger");
  Stop(app);
}

TEST(RunWorld, SaysSoWhenThereIsNoWorldThereOrAnOptionIsBad) {
  const std::string kTemplate = TENDWELL_SOURCE_DIR "/worlds/template.lua";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int code;
  };
  const Case cases[] = {
      {{"/nonexistent/world.lua"}, "no world script at '/nonexistent/world.lua'", 1},
      {{"--from", "/tmp", "no such world.lua"},
       "no world script at 'no such world.lua': looked in '/tmp' (where the command was typed) and in '", 1},
      {{"-world.lua"},
       "unknown option '-world.lua' (a world whose name starts with - goes after --, or as './-world.lua')", 2},
      {{"--", "-world.lua"}, "no world script at '-world.lua'", 1},
      // World options reach the viewer and the runner as typed: their one
      // parser refuses what it refuses, in its own words.
      {{"--speed", "0x2", kTemplate}, "tendwell: --speed needs a number above 0 and at most 1000: '0x2'", 2},
      {{"--set", "WALK_SPEED=0x2", kTemplate},
       "--set needs NAME=VALUE, a global's name and a decimal number: 'WALK_SPEED=0x2'", 2},
      {{"--place", "tree@1,1", kTemplate}, "tendwell: bad placement 'tree@1,1'", 2},
      {{"--dt", "0", kTemplate}, "tendwell: --dt needs a number above 0: '0'", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AppRun app(RunWorld(c.arguments));
    const auto code = app.WaitExit(20.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, c.code);
    EXPECT_NE(app.Stderr().find(c.message), std::string::npos) << app.Stderr();
    EXPECT_FALSE(app.HasWindow(kViewerTitle));
  }
}

TEST(RunWorld, AWorldNamedLikeAnOptionOrAFolderOpensAsItself) {
  WorldFolder folder;
  folder.Write("-dash.lua", WorldInState("6"));
  folder.Write("..lua", WorldInState("6"));
  for (const char* name : {"-dash.lua", "..lua"}) {
    SCOPED_TRACE(name);
    AppRun app(RunWorld({"--no-check", "--", (folder.path / name).string()}));
    const auto window = app.WaitForWindow(kViewerTitle, 60.0);
    ASSERT_TRUE(window) << app.Stderr();
    EXPECT_EQ(WaitForLitLabel(app, *window, "thirst"), "thirst");
    Stop(app);
  }
}

// make run with WORLD from the folder make was typed in, and with names that
// a pasted recipe would have run.
TEST(MakeRun, TakesWorldThroughTheEnvironmentAndFromWhereItWasTyped) {
  WorldFolder folder;
  folder.Write("w $(touch made) `touch ticked`.lua", WorldInState("6", "print('the typed-in world loaded')\n"));
  // make's configure step keeps the build folder's warning setting.
  const bool werror = ReadFile(std::string(TENDWELL_BINARY_DIR) + "/CMakeCache.txt").find("TENDWELL_WERROR:BOOL=ON") !=
                      std::string::npos;
  const auto make = [&](const std::string& world) {
    AppOptions options;
    options.program = fs::relative("/usr/bin/make", TENDWELL_BINARY_DIR);
    options.arguments = {"-s", "-C", TENDWELL_SOURCE_DIR, "run", "WORLD=" + world};
    if (werror) options.arguments.push_back("CI=1");
    options.environment = {{"BUILD", TENDWELL_BINARY_DIR}, {"PWD", folder.path.string()},
                           {"TENDWELL_EXIT_AFTER_FRAMES", "100"}};
    return options;
  };
  // A relative world, found in the folder make was typed in (PWD).
  {
    // The viewer ends itself after 100 frames drawn.
    AppRun app(make("w $(touch made) `touch ticked`.lua"));
    const auto code = app.WaitExit(120.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << app.Stderr();
    EXPECT_NE(app.Stdout().find("the typed-in world loaded"), std::string::npos) << app.Stdout() << app.Stderr();
  }
  // Names that end a quoted string or ask make to run something: refused,
  // and nothing ran.
  for (const std::string& world : {std::string("x'; touch '") + (folder.path / "quoted").string() + "'; echo '",
                                  "$(shell touch " + (folder.path / "shelled").string() + ")"}) {
    SCOPED_TRACE(world);
    AppRun app(make(world));
    const auto code = app.WaitExit(120.0);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    EXPECT_NE(app.Stderr().find("run-world.sh: no world script at"), std::string::npos) << app.Stderr();
  }
  for (const char* file : {"made", "ticked", "quoted", "shelled"}) {
    EXPECT_FALSE(fs::exists(folder.path / file)) << file;
    EXPECT_FALSE(fs::exists(fs::path(TENDWELL_SOURCE_DIR) / file)) << file;
  }
}

}  // namespace
