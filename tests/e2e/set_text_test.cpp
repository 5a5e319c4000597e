// One parse of --set for every program and tool: the same NAME=VALUE text is
// taken or refused alike by the runner, the viewer, run-world.sh, sweep.sh
// and an experiment file, and a refusal says the same words in each.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {


struct Outcome {
  int status = -1;
  std::string output;
};

// What was wrong with the text, without the program's name: "--set needs
// ..." or "--set NAME: why". (A warning that a set global went unread is
// not a refusal.)
std::string Problem(const std::string& output) {
  static const std::regex kRefusal("--set (needs |[A-Za-z_][A-Za-z0-9_]*: )[^\n]*");
  std::smatch found;
  return std::regex_search(output, found, kRefusal) ? found.str() : "";
}

class Tools {
public:
  Tools() : folder(fs::temp_directory_path() / ("tendwell set text " + std::to_string(getpid()))) {
    fs::create_directories(folder);
  }
  ~Tools() { fs::remove_all(folder); }

  Outcome Run(const std::string& command) const {
    Outcome outcome;
    // A viewer that takes the text draws two frames and ends.
    outcome.output = RunCommand("cd " + ShellWord(folder.string()) + " && export BUILD='" TENDWELL_BINARY_DIR
                                "' TENDWELL_EXIT_AFTER_FRAMES=2 && " + command + " 2>&1",
                                &outcome.status);
    return outcome;
  }
  Outcome Experiment(const std::string& text) const {
    std::ofstream(folder / "exp.lua") << "return { world = " << ShellWord(kWorld) << ", options = { '--set', " << ShellWord(text)
                                      << " }, seconds = 0.5, repeats = 1 }\n";
    return Run("'" TENDWELL_SOURCE_DIR "/tools/experiment.sh' -f -o exp exp.lua");
  }

  static constexpr char kWorld[] = TENDWELL_SOURCE_DIR "/worlds/maze.lua";
  const fs::path folder;
};

TEST(OneParseOfSet, EveryToolTakesOrRefusesTheSameTextInTheSameWords) {
  const Tools tools;
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"WALK_SPEED=4", true},       {"WALK_SPEED=.5e1", true},    {"WALK_SPEED=-0", true},
      {"WALK_SPEED=0x2", false},    {"WALK_SPEED=inf", false},    {"WALK_SPEED= 4", false},
      {"WALK_SPEED=1e999", false},  {"WALK_SPEED=4;x", false},    {"WALK_SPEEED=4", false},
      {"2FAST=1", false},           {"WALK_SPEED=$(touch made)", false},
  };
  const std::string world = ShellWord(Tools::kWorld);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const std::string name = text.substr(0, text.find('=')), value = text.substr(text.find('=') + 1);
    const Outcome outcomes[] = {
        tools.Run("'" TENDWELL_BINARY_DIR "/tendwell-sim' --seconds 0.5 --script " + world + " --set " + ShellWord(text)),
        tools.Run("cd '" TENDWELL_SOURCE_DIR "' && '" TENDWELL_BINARY_DIR "/tendwell' --script " + world + " --set " +
                  ShellWord(text)),
        tools.Run("'" TENDWELL_SOURCE_DIR "/tools/run-world.sh' --no-check --set " + ShellWord(text) + " " + world),
        tools.Run("'" TENDWELL_SOURCE_DIR "/tools/sweep.sh' -o sweep.csv " + world + " " + ShellWord(name) + " " +
                  ShellWord(value) + " -- --seconds 0.5"),
        tools.Experiment(text),
    };
    const char* names[] = {"tendwell-sim", "tendwell", "run-world.sh", "sweep.sh", "experiment file"};
    const std::string problem = Problem(outcomes[0].output);
    EXPECT_EQ(problem.empty(), c.taken) << outcomes[0].output;
    for (std::size_t i = 0; i < std::size(outcomes); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(outcomes[i].status == 0, c.taken) << outcomes[i].output;
      EXPECT_EQ(Problem(outcomes[i].output), problem) << outcomes[i].output;
    }
  }
  EXPECT_FALSE(fs::exists(tools.folder / "made"));
}

}  // namespace
