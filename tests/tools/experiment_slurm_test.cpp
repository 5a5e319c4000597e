// tools/experiment.sh --slurm on a real one-node Slurm cluster of the test's
// own: the example experiment gives the local run's tables byte for byte; an
// array cancelled halfway leaves its runs undone, named in failed.txt with
// what the scheduler said, and a resubmission does only those; a task that
// hits its time limit is named the same way.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/app_run.h"
#include "support/fixed_world.h"
#include "support/slurm_cluster.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

std::string Experiment(const SlurmCluster& cluster, const std::string& arguments, int* status = nullptr) {
  return cluster.Run("BUILD=" + ShellWord(TENDWELL_BINARY_DIR) + " '" TENDWELL_SOURCE_DIR "/tools/experiment.sh' " +
                         arguments + " 2>&1",
                     status);
}

// The runs the folder's ledger counts done.
int RunsDone(const SlurmCluster& cluster, const std::string& folder) {
  const std::string said = Experiment(cluster, "--status " + folder);
  return std::atoi(said.substr(said.find(": ") + 2).c_str());
}

// Until the experiment's jobs have left the queue: false when they are
// still there after minutes (a scheduler under load is slow, never this slow).
bool Finished(const SlurmCluster& cluster, const std::string& folder) {
  const std::string jobs = ReadFile(cluster.Work() + "/" + folder + "/slurm/jobs");
  if (jobs.empty()) return false;
  const std::string ids = jobs.substr(0, jobs.find('\n'));
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < end) {
    if (cluster.Run("squeue -h -j " + ids).empty()) return true;
    Pause(0.5);
  }
  return false;
}

// The array's id, from the folder's slurm/jobs (ARRAY,RESULTS).
std::string ArrayOf(const SlurmCluster& cluster, const std::string& folder) {
  const std::string jobs = ReadFile(cluster.Work() + "/" + folder + "/slurm/jobs");
  return jobs.substr(0, jobs.find(','));
}

void ExpectSameTables(const SlurmCluster& cluster, const std::string& one, const std::string& other) {
  for (const char* name : {"results.csv", "table.csv", "samples.csv"}) {
    const std::string a = ReadFile(cluster.Work() + "/" + one + "/" + name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, ReadFile(cluster.Work() + "/" + other + "/" + name)) << name;
  }
}

// A world whose runs spend processor time (BURN a frame), so that a cancel
// or a time limit comes while runs are left.
void WriteSlowExperiment(const SlurmCluster& cluster) {
  Write(cluster.Work() + "/world.lua", FixedWorldScript(0, 0, 0, 0, R"lua(
LEVEL = 0.5
BURN = 40000
function Update(dt)
  for i = 1, BURN do local _ = math.sin(i) end
  hunger = LEVEL * math.random()
end
)lua"));
  Write(cluster.Work() + "/slow.lua",
        "return { world = 'world.lua', parameters = { { 'LEVEL', 0.25, 0.5, 0.75 } }, repeats = 4,\n"
        "  seconds = 6, dt = 0.1, samples = 2 }\n");
}

TEST(ExperimentOnSlurm, GivesTheLocalTablesByteForByte) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.StartOutput();
  int status = -1;
  const std::string example = ShellWord(TENDWELL_SOURCE_DIR "/worlds/experiments/foraging.lua");
  const std::string local = Experiment(cluster, "-o local " + example, &status);
  ASSERT_EQ(status, 0) << local;
  // It returns once the jobs are in, naming them and how to watch them.
  const std::string submitted = Experiment(cluster, "--slurm -o cluster " + example, &status);
  ASSERT_EQ(status, 0) << submitted;
  EXPECT_NE(submitted.find("squeue -j "), std::string::npos) << submitted;
  ASSERT_TRUE(Finished(cluster, "cluster")) << cluster.Diagnostics();
  ExpectSameTables(cluster, "cluster", "local");
  EXPECT_TRUE(fs::exists(cluster.Work() + "/cluster/plot-food_eaten.png"));
  const std::string said = Experiment(cluster, "--status cluster", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(said.find("90 runs: 90 done (0 of them failed), 0 left"), std::string::npos) << said;
  // Again: every run is done, nothing is submitted.
  const std::string again = Experiment(cluster, "--slurm -o cluster " + example, &status);
  EXPECT_EQ(status, 0) << again;
  EXPECT_NE(again.find("every run is done already"), std::string::npos) << again;
}

TEST(ExperimentOnSlurm, ACancelledArrayLeavesItsRunsUndoneAndNamedAndAResubmissionDoesThem) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.StartOutput();
  WriteSlowExperiment(cluster);
  int status = -1;
  const std::string local = Experiment(cluster, "-o local slow.lua", &status);
  ASSERT_EQ(status, 0) << local;

  const std::string submitted = Experiment(cluster, "--slurm --batch 2 -o cut slow.lua", &status);
  ASSERT_EQ(status, 0) << submitted;
  // Halfway, by the runs done, not by the clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (RunsDone(cluster, "cut") < 3 && std::chrono::steady_clock::now() < end) Pause(0.2);
  const int before = RunsDone(cluster, "cut");
  ASSERT_GE(before, 3) << cluster.Diagnostics();
  cluster.Run("scancel " + ArrayOf(cluster, "cut"));
  ASSERT_TRUE(Finished(cluster, "cut")) << cluster.Diagnostics();
  const int done = RunsDone(cluster, "cut");
  ASSERT_LT(done, 12) << "the cancel came after every run";
  const std::string failed = ReadFile(cluster.Work() + "/cut/failed.txt");
  EXPECT_NE(failed.find("not done: its task"), std::string::npos) << failed;
  EXPECT_NE(failed.find("ended CANCELLED"), std::string::npos) << failed;
  EXPECT_FALSE(fs::exists(cluster.Work() + "/cut/results.csv"));

  // Resubmitted: only the runs left go in.
  const std::string again = Experiment(cluster, "--slurm --batch 2 -o cut slow.lua", &status);
  ASSERT_EQ(status, 0) << again;
  EXPECT_NE(again.find(std::to_string(12 - done) + " runs in "), std::string::npos) << again;
  ASSERT_TRUE(Finished(cluster, "cut")) << cluster.Diagnostics();
  ExpectSameTables(cluster, "cut", "local");
  EXPECT_FALSE(fs::exists(cluster.Work() + "/cut/failed.txt"));
}

TEST(ExperimentOnSlurm, ATaskPastItsTimeLimitIsNamedWithTheReason) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.StartOutput();
  WriteSlowExperiment(cluster);
  int status = -1;
  // One task for every run, of seconds each; once it has done one, its limit
  // is taken back to nothing, and the scheduler ends it at its next look
  // (within 30 s, where the task has a minute's work left).
  Write(cluster.Work() + "/late.lua",
        "return { world = 'world.lua', parameters = { { 'LEVEL', 0.25, 0.5, 0.75 } }, repeats = 4,\n"
        "  seconds = 60, dt = 0.1, options = { '--set', 'BURN=400000' } }\n");
  const std::string submitted = Experiment(cluster, "--slurm --batch 12 --time 10 -o late late.lua", &status);
  ASSERT_EQ(status, 0) << submitted;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (RunsDone(cluster, "late") < 1 && std::chrono::steady_clock::now() < end) Pause(0.2);
  ASSERT_GE(RunsDone(cluster, "late"), 1) << cluster.Diagnostics();
  cluster.Run("scontrol update JobId=" + ArrayOf(cluster, "late") + "_1 TimeLimit=0");
  ASSERT_TRUE(Finished(cluster, "late")) << cluster.Diagnostics();
  ASSERT_LT(RunsDone(cluster, "late"), 12) << "the task finished before its limit came";
  const std::string failed = ReadFile(cluster.Work() + "/late/failed.txt");
  EXPECT_NE(failed.find("not done: its task 1 ended TIMEOUT (TimeLimit)"), std::string::npos) << failed;
}

// Options that would reach sbatch are checked first.
TEST(ExperimentOnSlurm, RefusesOptionsThatAreNoPartitionOrTime) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.StartOutput();
  WriteSlowExperiment(cluster);
  for (const char* options : {"--partition '--wrap=touch INJECTED'", "--time '1;touch INJECTED'",
                                     "--max-running 0", "--batch x", "-j 2"}) {
    SCOPED_TRACE(options);
    int status = -1;
    const std::string said = Experiment(cluster, std::string("--slurm ") + options + " -o refused slow.lua", &status);
    EXPECT_EQ(status, 2) << said;
  }
  EXPECT_FALSE(fs::exists(cluster.Work() + "/INJECTED"));
  EXPECT_TRUE(cluster.Run("squeue -h").empty());
}

}  // namespace
