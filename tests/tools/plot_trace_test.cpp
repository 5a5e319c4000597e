// tools/plot-trace.sh with hostile titles and output names, and with a plot
// that fails: texts reach the picture as they stand and run nothing, and a
// failure leaves no file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_run.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kTrace[] =
    "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state\n"
    "0.5,0.1,0.2,0.3,0,10,10,0,0,0,0,idle\n"
    "1.0,0.2,0.3,0.4,5,11,10,1,0,0,0,food\n"
    "1.5,0.3,0.4,0.5,6,12,10,1,0,0,0,\n";

class PlotTrace : public testing::Test {
protected:
  PlotTrace() {
    char pattern[] = "/tmp/tendwell-plot-XXXXXX";
    directory = mkdtemp(pattern);
  }
  ~PlotTrace() override { fs::remove_all(directory); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = directory + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The script with these arguments and no shell between, run in the test's
  // folder: its exit code.
  int Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{std::string(TENDWELL_SOURCE_DIR) + "/tools/plot-trace.sh"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = directory + ".err";  // beside the folder, which the test lists
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    stderrText = ReadFile(err);
    fs::remove(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string directory;
  std::string stderrText;
};

// Width and height from a PNG's header; 0, 0 when the file is not a PNG.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto number = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {number(16), number(20)};
}

TEST_F(PlotTrace, HostileTitlesAndNamesArePlottedAsTheyStandAndRunNothing) {
  const std::string trace = Write("trace.csv", kTrace);
  struct Case {
    std::string title;
    std::string output;
  };
  const std::string ran = directory + "/ran";
  const Case cases[] = {
      {"He said \"stop\" and it's done", "quotes.png"},
      {"back\\slash \\\" \\n \\\\", "backslash.png"},
      {"system(\"touch " + ran + "\") " + "`touch " + ran + "` @title", "commands.png"},
      {"\", system(\"touch " + ran + "\"), \"", "closing.png"},
      {"two\nlines", "newline.png"},
      {"plain", "it's \"a\" `name` $HOME.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string out = directory + "/" + c.output;
    EXPECT_EQ(Run({trace, out, c.title}), 0) << stderrText;
    EXPECT_EQ(PngSize(out), std::make_pair(900, 560));
    EXPECT_FALSE(fs::exists(ran)) << "a command in the title ran";
  }
  std::vector<std::string> expected{"trace.csv"};
  for (const Case& c : cases) expected.push_back(c.output);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);  // nothing half-written beside them
}

// Names that start with a dash are files, never options of the commands
// the script runs.
TEST_F(PlotTrace, NamesStartingWithADashAreFiles) {
  Write("-trace.csv", kTrace);
  EXPECT_EQ(Run({"-trace.csv", "-f.png"}), 0) << stderrText;
  EXPECT_EQ(PngSize(directory + "/-f.png"), std::make_pair(900, 560));
  EXPECT_EQ(Run({"-trace.csv", "--"}), 0) << stderrText;
  EXPECT_EQ(PngSize(directory + "/--"), std::make_pair(900, 560));
  EXPECT_EQ(Files(), (std::vector<std::string>{"--", "-f.png", "-trace.csv"}));
}

// The rows of the picture's state panel (the lower third) that hold a long
// stretch of the state line's colour: the steps' level parts.
std::vector<int> StepRows(const std::string& png) {
  const std::string ppm = png + ".ppm";
  RunCommand("convert '" + png + "' '" + ppm + "'");
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  fs::remove(ppm);
  std::vector<int> rows;
  for (int y = height * 2 / 3; y < height; ++y) {
    int line = 0;
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      line += p[0] == 0x34 && p[1] == 0x49 && p[2] == 0x5e ? 1 : 0;
    }
    if (line > 150) rows.push_back(y);
  }
  return rows;
}

TEST_F(PlotTrace, StatesAreLabelledByTheWorldsNamesAndTheirRangeIsTheTracesOwn) {
  // A world's own state 8, named with text that gnuplot must not run, and
  // state 0; half the time in each.
  const std::string ran = directory + "/ran";
  std::string trace = "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state\n";
  for (int i = 1; i <= 40; ++i) {
    trace += std::to_string(i) + ",0.5,0.5,0.5," + (i <= 20 ? "0,10,10,0,0,0,0,resting\n"
                                                             : "8,10,10,0,0,0,0,\"play, \"\"`touch " + ran + "`\"\"\"\n");
  }
  const std::string out = directory + "/states.png";
  ASSERT_EQ(Run({Write("states.csv", trace), out}), 0) << stderrText;
  EXPECT_FALSE(fs::exists(ran));
  // Both levels are inside the panel, well apart: 8 is not cut off.
  const std::vector<int> rows = StepRows(out);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_GT(rows.back() - rows.front(), 100) << rows.front() << " to " << rows.back();

  // A trace without a single state code plots nothing.
  EXPECT_NE(Run({Write("nan.csv", "t,hunger,thirst,tired,playerState,playerX,playerZ,food,water,caffeine,walls,state\n"
                                  "1,0,0,0,nan,1,1,0,0,0,0,\n"),
                 directory + "/nan.png"}),
            0);
  EXPECT_NE(stderrText.find("no playerState codes"), std::string::npos) << stderrText;
}

TEST_F(PlotTrace, AFailedPlotLeavesNoFileAndKeepsAnOldOne) {
  const std::string unplottable =
      Write("bad.csv", "t,hunger,thirst,tired,playerState,playerX\nfoo,bar,baz,qux,x,y\n");
  const std::string fresh = directory + "/fresh.png";
  EXPECT_NE(Run({unplottable, fresh}), 0);
  EXPECT_FALSE(fs::exists(fresh));

  const std::string old = Write("old.png", "the last good picture");
  EXPECT_NE(Run({unplottable, old}), 0);
  EXPECT_EQ(ReadFile(old), "the last good picture");
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.csv", "old.png"}));
}

}  // namespace
