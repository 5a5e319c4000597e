// The installed Tendwell, as a user or a cluster node without the source tree
// runs it: installed into a temporary prefix, moved, and run from a folder
// outside the source tree, the runner checks an example world, finds the
// installed default world and viewer, the tools run an experiment and a
// sweep with the installed runner, and nothing names the source or build
// tree. The Debian package holds the same files and depends on Debian's
// packages of the runtime libraries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/installed_copy.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A working folder of the test's own, outside the source tree.
class WorkFolder {
public:
  explicit WorkFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("tendwell-installed-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~WorkFolder() { fs::remove_all(path); }
  const fs::path& Path() const { return path; }

private:
  fs::path path;
};

struct Result {
  int status = -1;
  std::string output;
};

// command run from folder, standard error with the output, as a user's shell
// runs it: without the build's BUILD, and without a TENDWELL_HOME of before.
Result RunIn(const fs::path& folder, const std::string& command) {
  Result result;
  result.output = RunCommand("cd " + ShellWord(folder.string()) + " && env -u BUILD -u TENDWELL_HOME " + command +
                                 " 2>&1",
                             &result.status);
  return result;
}

std::string Word(const fs::path& path) { return ShellWord(path.string()); }

using Installed = InstalledCopyTest;

TEST_F(Installed, HoldsTheProgramsToolsWorldsDataAndDocsAndNothingNamesTheTrees) {
  for (const char* program : {"tendwell", "tendwell-sim", "tendwell-error-window", "tendwell-experiment",
                              "tendwell-sweep", "tendwell-run-world", "tendwell-plot-trace",
                              "tendwell-world-figures"}) {
    EXPECT_EQ(access((copy->Programs() / program).c_str(), X_OK), 0) << program;
  }
  for (const char* file : {"Data/Image_05.bmp", "Data/Back.bmp", "Data/Scripts/AgentWorld.lua",
                           "Data/Scripts/lib/grid.lua", "worlds/foraging.lua", "worlds/lib/grid.lua",
                           "worlds/experiments/foraging.lua", "tools/experiment.sh", "tools/experiment/run-one.sh",
                           "tools/experiment/results.lua", "tools/sweep.sh", "tools/run-world.sh",
                           "tools/require-display.sh", "tools/plot-trace.sh", "tools/world-figures.sh",
                           "tools/lib/common.sh", "tools/lib/installed.sh", "docs/experiments.md",
                           "docs/install.md", "README.md"}) {
    EXPECT_TRUE(fs::is_regular_file(copy->Tree() / file)) << file;
  }
  // The tests' display helpers and the image maker stay behind.
  for (const char* file : {"tools/with-display.sh", "tools/find-window.sh", "tools/screenshot.sh",
                           "tools/install-packages.sh", "tools/make_images_main.cpp", "tests"}) {
    EXPECT_FALSE(fs::exists(copy->Tree() / file)) << file;
  }
  EXPECT_FALSE(fs::exists(copy->Programs() / "make-images"));
  EXPECT_EQ(FilesNamingTheTrees(copy->Prefix()), "");
}

// A cluster node or an experiment's other machine has no display's
// libraries: the runner needs none.
TEST_F(Installed, TheRunnerNeedsNoDisplayLibrary) {
  const std::string needed = RunCommand("readelf -d " + Word(copy->Programs() / "tendwell-sim") + " | grep NEEDED");
  EXPECT_TRUE(Contains(needed, "liblua5.1.so")) << needed;
  for (const char* library : {"libX", "libGL", "libglut", "libfltk"}) EXPECT_FALSE(Contains(needed, library)) << needed;
}

TEST_F(Installed, TheRunnerChecksAnExampleWorldFromAnyFolder) {
  const WorkFolder work("check");
  const fs::path world = copy->Tree() / "worlds" / "foraging.lua";
  const Result result =
      RunIn(work.Path(), Word(copy->Programs() / "tendwell-sim") + " --check --seconds 30 --script " + Word(world));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "check passed: " + world.string())) << result.output;
}

// Started in a folder without Data/Scripts, the runner runs the installed
// default world; a world opened by name gets the installed default world's
// folder on package.path; a failed run's watch line opens the installed
// viewer in the installed tree. None of it names the source tree.
TEST_F(Installed, TheRunnerFindsTheInstalledDefaultWorldAndViewer) {
  const WorkFolder work("lookups");
  const std::string sim = Word(copy->Programs() / "tendwell-sim");
  const Result defaults = RunIn(work.Path(), sim + " --check --seconds 5");
  EXPECT_EQ(defaults.status, 0) << defaults.output;
  EXPECT_TRUE(Contains(defaults.output, "check passed: " + (copy->Tree() / "Data/Scripts/AgentWorld.lua").string()))
      << defaults.output;

  Write(work.Path() / "paths.lua", FixedWorldScript(0.25, 0.5, 0.75, 0,
                                                    "print('path: ' .. package.path)\n"
                                                    "function Update(dt) error('no food here') end\n"));
  const Result failed = RunIn(work.Path(), sim + " --summary --seconds 1 --script paths.lua");
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_TRUE(Contains(failed.output, ";" + (copy->Tree() / "Data/Scripts").string() + "/?.lua")) << failed.output;
  std::string watch;
  for (const std::string& line : Lines(failed.output)) {
    if (line.rfind("watch: ", 0) == 0) watch = line;
  }
  // The runner quotes only words that need it, and these paths do not.
  const std::string expected = "watch: cd " + copy->Tree().string() + " && " +
                               (copy->Programs() / "tendwell").string() + " --script " +
                               (work.Path() / "paths.lua").string() + " ";
  EXPECT_EQ(watch.rfind(expected, 0), 0u) << expected << "\n" << failed.output;
  EXPECT_FALSE(Contains(failed.output, TENDWELL_SOURCE_DIR)) << failed.output;
  EXPECT_FALSE(Contains(failed.output, TENDWELL_BINARY_DIR)) << failed.output;
}

// A world that builds on the default world (require "AgentWorld") and says
// where it looked for it; LEVEL 3 fails.
std::string LevelWorld() {
  return "print('path: ' .. package.path)\n"
         "require 'AgentWorld'\n"
         "LEVEL = 1\n"
         "local DefaultUpdate = Update\n"
         "function Update(dt)\n"
         "  if LEVEL == 3 then error('no food at level ' .. LEVEL) end\n"
         "  DefaultUpdate(dt * LEVEL)\n"
         "end\n";
}

std::string Experiment(const std::string& levels) {
  return "return { world = 'world.lua', parameters = { { 'LEVEL', " + levels +
         " } }, repeats = 2, seconds = 2, dt = 0.1, plot = { 'hunger_mean' } }\n";
}

// The installed tools/experiment.sh, run as it stands in the tree, uses the
// installed runner; the runs' copy of it finds the installed default world.
TEST_F(Installed, TheInstalledExperimentToolRunsAnExperiment) {
  const WorkFolder work("experiment");
  Write(work.Path() / "world.lua", LevelWorld());
  Write(work.Path() / "exp.lua", Experiment("1, 2"));
  const Result result = RunIn(work.Path(), Word(copy->Tree() / "tools/experiment.sh") + " -o out exp.lua");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "4 runs; results.csv, table.csv and any plots are in")) << result.output;
  const std::vector<std::string> rows = Lines(ReadFile(work.Path() / "out/results.csv"));
  ASSERT_EQ(rows.size(), 5u) << ReadFile(work.Path() / "out/results.csv");
  EXPECT_EQ(rows[0].rfind("run,LEVEL,scenario,repeat,seed,seconds,frames,", 0), 0u) << rows[0];
  EXPECT_EQ(rows[4].rfind("4,2,base,2,2,2,20,", 0), 0u) << rows[4];
  EXPECT_GT(Lines(ReadFile(work.Path() / "out/table.csv")).size(), 1u);
  EXPECT_GT(fs::file_size(work.Path() / "out/plot-hunger_mean.png"), 1000u);
  // The runs were made by a copy of the installed runner.
  EXPECT_EQ(ReadFile(work.Path() / "out/stage/tendwell-sim"), ReadFile(copy->Programs() / "tendwell-sim"));
  const std::string said = RunCommand("cd " + Word(work.Path() / "out") + " && lua5.1 stage/tools/experiment/ledger.lua err 1");
  EXPECT_TRUE(Contains(said, ";" + (copy->Tree() / "Data/Scripts").string() + "/?.lua")) << said;
  EXPECT_EQ(FilesNamingTheTrees(work.Path()), "");
  EXPECT_FALSE(Contains(result.output, TENDWELL_SOURCE_DIR)) << result.output;
}

// The command in bin/: a failed run's watch line, written by the runs' copy
// of the runner, opens the installed viewer in the installed tree.
TEST_F(Installed, TheExperimentCommandNamesTheInstalledViewerForAFailedRun) {
  const WorkFolder work("failed");
  Write(work.Path() / "world.lua", LevelWorld());
  Write(work.Path() / "exp.lua", Experiment("1, 3"));
  const Result result = RunIn(work.Path(), Word(copy->Programs() / "tendwell-experiment") + " -o out exp.lua");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_TRUE(Contains(result.output, "2 of 4 runs failed")) << result.output;
  // The runs that passed, under the header.
  EXPECT_EQ(Lines(ReadFile(work.Path() / "out/results.csv")).size(), 3u);
  const std::string failed = ReadFile(work.Path() / "out/failed.txt");
  EXPECT_TRUE(Contains(failed, "  watch: cd " + copy->Tree().string() + " && " +
                                   (copy->Programs() / "tendwell").string() + " --script "))
      << failed;
  // The replay runs the runs' own copy of the runner.
  EXPECT_TRUE(Contains(failed, "/out/stage/tendwell-sim --summary --script ")) << failed;
  EXPECT_EQ(FilesNamingTheTrees(work.Path()), "");
}

TEST_F(Installed, TheSweepCommandRunsAWorldOverValues) {
  const WorkFolder work("sweep");
  Write(work.Path() / "world.lua", LevelWorld());
  const Result result = RunIn(work.Path(), Word(copy->Programs() / "tendwell-sweep") +
                                             " -o sweep.csv -p sweep.png world.lua LEVEL 1 2 -- --seconds 2 --dt 0.1");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> rows = Lines(ReadFile(work.Path() / "sweep.csv"));
  ASSERT_EQ(rows.size(), 3u) << result.output;
  EXPECT_EQ(rows[1].rfind("1,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("2,", 0), 0u) << rows[2];
  EXPECT_GT(fs::file_size(work.Path() / "sweep.png"), 1000u);
}

// The groups of a list such as Depends, each the names of its alternatives
// without their versions.
std::vector<std::vector<std::string>> Groups(const std::string& field) {
  std::vector<std::vector<std::string>> groups(1);
  const std::regex word(R"(([a-z0-9][a-z0-9.+-]+)(\s*\([^)]*\))?|[,|])");
  for (auto it = std::sregex_iterator(field.begin(), field.end(), word); it != std::sregex_iterator(); ++it) {
    const std::string text = (*it)[0];
    if (text == ",") {
      groups.emplace_back();
    } else if (text != "|") {
      groups.back().push_back((*it)[1]);
    }
  }
  return groups;
}

// The install's folders are the installer's to name: whatever they are
// called, the commands and the tree's own settings take them as names and
// run nothing they hold. Only the configure's files are looked at; the
// tests are not configured again.
TEST(InstallFolders, OfAnyNameRunNoCommandFromTheInstalledScripts) {
  const WorkFolder folder("folders");
  const fs::path build = folder.Path() / "build";
  int status = -1;
  const std::string log = RunCommand(
      ShellWord(TENDWELL_CMAKE) + " -S " + ShellWord(TENDWELL_SOURCE_DIR) + " -B " + Word(build) +
          " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTENDWELL_BENCH=OFF" +
          " '-DCMAKE_INSTALL_BINDIR=b$(touch INJ_bin)in' \"-DCMAKE_INSTALL_DATADIR=sh'are \\`touch INJ_data\\`\" 2>&1",
      &status);
  ASSERT_EQ(status, 0) << log;
  // installed.sh as common.sh sources it, and a command as a user runs it
  // (its tool here a stand-in that prints where it was found).
  const fs::path tree = folder.Path() / "tree";
  const fs::path data = tree / "sh'are `touch INJ_data`" / "tendwell";
  Write(data / "tools" / "lib" / "installed.sh", ReadFile((build / "install" / "installed.sh").string()));
  Write(data / "tools" / "sweep.sh", "#!/bin/sh\necho found\n");
  fs::permissions(data / "tools" / "sweep.sh", fs::perms::owner_all);
  Write(tree / "b$(touch INJ_bin)in" / "tendwell-sweep", ReadFile((build / "install" / "tendwell-sweep").string()));
  fs::permissions(tree / "b$(touch INJ_bin)in" / "tendwell-sweep", fs::perms::owner_all);
  const Result settings = RunIn(data, "sh -c " + ShellWord(". tools/lib/installed.sh && printf '%s|%s\\n' \"$tendwell_prefix\" \"$tendwell_programs\""));
  EXPECT_EQ(settings.output, "../../|../../b$(touch INJ_bin)in\n");
  const Result command = RunIn(folder.Path(), Word(tree / "b$(touch INJ_bin)in" / "tendwell-sweep"));
  EXPECT_EQ(command.output, "found\n");
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
    EXPECT_NE(entry.path().filename().string().rfind("INJ_", 0), 0u) << entry.path();
  }
}

// The package, made as make package makes it, into a folder of the test's
// own: its files are the install's under /usr, and its Depends name
// Debian's packages of the libraries the programs load.
TEST(Package, HoldsTheInstallUnderUsrAndDependsOnDebiansPackagesOfTheLibraries) {
  const WorkFolder folder("package");
  int status = -1;
  const std::string log = RunCommand("cd " + Word(folder.Path()) + " && " + ShellWord(TENDWELL_CPACK) +
                                         " -G DEB --config " +
                                         ShellWord(std::string(TENDWELL_BINARY_DIR) + "/CPackConfig.cmake") + " -B " +
                                         Word(folder.Path()) + " 2>&1",
                                     &status);
  ASSERT_EQ(status, 0) << log;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tendwell_", 0) == 0 && entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << log;
  const auto field = [&](const std::string& name) {
    std::string value = RunCommand("dpkg-deb -f " + Word(deb) + " " + name);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };

  const std::string list = RunCommand("dpkg-deb -c " + Word(deb));
  // Each entry as its path, from /usr/...
  std::vector<std::string> paths;
  for (const std::string& line : Lines(list)) {
    const auto at = line.find(" ./");
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + 2);
    const auto arrow = path.find(" -> ");
    if (arrow != std::string::npos) path.resize(arrow);
    paths.push_back(path);
  }
  const auto holds = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path) != paths.end(); };
  for (const char* path :
       {"/usr/bin/tendwell", "/usr/bin/tendwell-sim", "/usr/bin/tendwell-error-window", "/usr/bin/tendwell-experiment",
        "/usr/bin/tendwell-sweep", "/usr/bin/tendwell-run-world", "/usr/bin/tendwell-plot-trace",
        "/usr/bin/tendwell-world-figures", "/usr/share/tendwell/Data/Image_05.bmp",
        "/usr/share/tendwell/Data/Scripts/AgentWorld.lua", "/usr/share/tendwell/Data/Scripts/lib/grid.lua",
        "/usr/share/tendwell/worlds/foraging.lua", "/usr/share/tendwell/worlds/lib/grid.lua",
        "/usr/share/tendwell/worlds/experiments/foraging.lua", "/usr/share/tendwell/tools/experiment.sh",
        "/usr/share/tendwell/tools/experiment/run-one.sh", "/usr/share/tendwell/tools/lib/common.sh",
        "/usr/share/tendwell/tools/lib/installed.sh", "/usr/share/tendwell/docs/install.md",
        "/usr/share/tendwell/README.md"}) {
    EXPECT_TRUE(holds(path)) << path << " is not in the package:\n" << list;
  }
  for (const std::string& path : paths) {
    EXPECT_EQ(path.rfind("/usr/", 0), 0u) << path;
    EXPECT_FALSE(Contains(path, "with-display") || Contains(path, "/tests/") || Contains(path, "make-images") ||
                 Contains(path, "make_images"))
        << path;
  }
  // The programs are executable.
  EXPECT_TRUE(std::regex_search(list, std::regex(R"(-rwxr-xr-x [^\n]* \./usr/bin/tendwell-sim\n)"))) << list;

  EXPECT_EQ(field("Package"), "tendwell");
  EXPECT_EQ(field("Architecture") + "\n", RunCommand("dpkg --print-architecture"));
  const std::string depends = field("Depends");
  const std::vector<std::vector<std::string>> groups = Groups(depends);
  const auto has = [&](const std::string& name) {
    for (const auto& group : groups) {
      if (std::find(group.begin(), group.end(), name) != group.end()) return true;
    }
    return false;
  };
  for (const char* package :
       {"libc6", "libstdc++6", "liblua5.1-0", "libglu1-mesa", "libfltk1.3", "libx11-6", "libxrandr2", "libxinerama1"}) {
    EXPECT_TRUE(has(package)) << package << " is not in Depends: " << depends;
  }
  // OpenGL through libglvnd's libraries, or libGL alone.
  EXPECT_TRUE(has("libgl1") || (has("libopengl0") && has("libglx0"))) << depends;
  // freeglut's library package: libglut3.12 since Debian 12, freeglut3
  // before.
  EXPECT_TRUE(has("libglut3.12") || has("freeglut3")) << depends;
  // Every group names a package this machine's Debian has (it is installed
  // here, as the build needed it); a virtual alternative may stand beside it.
  for (const auto& group : groups) {
    bool known = false;
    for (const std::string& name : group) {
      int found = -1;
      RunCommand("dpkg-query -W " + ShellWord(name) + " >/dev/null 2>&1", &found);
      known = known || found == 0;
    }
    EXPECT_TRUE(known) << "no package of this Debian is in the group of " << group.front() << ": " << depends;
  }
  const std::string recommends = field("Recommends");
  for (const char* package : {"parallel", "lua5.1", "gnuplot-nox"}) {
    EXPECT_TRUE(Contains(recommends, package)) << recommends;
  }
}

}  // namespace
