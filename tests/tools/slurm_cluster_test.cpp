// The one-node Slurm cluster the experiment tests run on
// (tests/support/slurm-cluster.sh), and the Slurm behaviour a back end relies
// on, seen on the real scheduler: a job array and a job that waits for it
// (afterany), where each task's output goes and what it inherits; what
// scontrol says of a task that hit its time limit, one that was cancelled
// while running and those cancelled before they started; and that stopping
// the cluster leaves no daemon and no job's process behind, while two
// clusters at once keep apart.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/slurm_cluster.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \n") - begin + 1);
}

// Until done() holds, checking every 0.2 s; false after `seconds`.
bool WaitFor(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    Pause(0.2);
  }
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// One record of `scontrol show job -o`: its Key=Value words.
using Record = std::map<std::string, std::string>;

std::vector<Record> Records(const std::string& text) {
  std::vector<Record> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    Record record;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) record.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
    if (record.count("JobId") != 0) records.push_back(record);
  }
  return records;
}

// The records of an array by ArrayTaskId: "3" for a task that started, "2-4"
// for tasks that never did ("2-4%1" when the array was submitted with %1).
std::map<std::string, Record> Tasks(const SlurmCluster& cluster, const std::string& arrayId) {
  std::map<std::string, Record> tasks;
  for (Record& record : Records(cluster.Run("scontrol show job -o " + arrayId))) {
    tasks[record["ArrayTaskId"]] = record;
  }
  return tasks;
}

std::string Brief(const Record& record) {
  std::string text;
  for (const char* key : {"JobId", "ArrayJobId", "ArrayTaskId", "JobState", "Reason", "ExitCode", "RunTime",
                          "TimeLimit"}) {
    const auto found = record.find(key);
    if (found != record.end()) text += std::string(key) + "=" + found->second + " ";
  }
  return text;
}

// sbatch --parsable: the job id alone on its line.
std::string Submit(const SlurmCluster& cluster, const std::string& arguments) {
  int status = -1;
  const std::string output = Trim(cluster.Run("sbatch --parsable " + arguments, &status));
  EXPECT_EQ(status, 0) << arguments << "\n" << output;
  EXPECT_TRUE(!output.empty() && output.find_first_not_of("0123456789") == std::string::npos)
      << arguments << "\n" << output;
  return output;
}

// The states squeue shows for these job ids (running or pending only).
std::string Queue(const SlurmCluster& cluster, const std::string& jobs) {
  return cluster.Run("squeue -h -j " + jobs + " -o '%i %t'");
}

void ExpectGone(const std::vector<pid_t>& pids, const std::string& what) {
  for (const pid_t pid : pids) {
    EXPECT_GT(pid, 0) << what;
    EXPECT_FALSE(ProcessAlive(pid)) << what << " " << pid << " is still running";
  }
}

// Stops the cluster and checks that none of its daemons is left.
void StopAndExpectNothingLeft(SlurmCluster& cluster) {
  const std::vector<pid_t> daemons = cluster.DaemonPids();
  ASSERT_EQ(daemons.size(), 3u);
  for (const pid_t pid : daemons) EXPECT_TRUE(ProcessAlive(pid)) << pid << " ended before stop";
  const auto begin = std::chrono::steady_clock::now();
  std::string said;
  EXPECT_EQ(cluster.Stop(&said), 0) << said;
  std::cout << "stop took " << SecondsSince(begin) << " s\n";
  ExpectGone(daemons, "a daemon (slurmctld, slurmd, munged)");
  EXPECT_EQ(cluster.Stop(&said), 0) << "a second stop: " << said;
}

// The pids that the tasks wrote into pids/ (see kSleeper).
std::vector<pid_t> TaskPids(const SlurmCluster& cluster) {
  std::vector<pid_t> pids;
  const fs::path folder = fs::path(cluster.Work()) / "pids";
  if (!fs::exists(folder)) return pids;
  for (const auto& entry : fs::directory_iterator(folder)) {
    pids.push_back(static_cast<pid_t>(std::stol("0" + Trim(ReadFile(entry.path())))));
  }
  return pids;
}

// A task that sleeps for five minutes, its sleep's pid in pids/JOBID.
const char kSleeper[] =
    "#!/bin/sh\n"
    "echo started\n"
    "mkdir -p pids\n"
    "sleep 300 &\n"
    "echo $! > pids/$SLURM_JOB_ID\n"
    "wait\n";

TEST(SlurmCluster, RunsAJobArrayThenTheJobThatWaitsForIt) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.Diagnostics();
  std::cout << "start took " << cluster.StartSeconds() << " s\n";
  const fs::path work = cluster.Work();
  // Task 6 writes its file and then fails: afterany waits for every task
  // however it ended.
  Write(work / "task.sh",
        "#!/bin/sh\n"
        "echo \"$SLURM_ARRAY_JOB_ID $SLURM_ARRAY_TASK_ID $SLURM_ARRAY_TASK_COUNT $PROBE $(pwd)\" "
        "> done/$SLURM_ARRAY_TASK_ID\n"
        "[ \"$SLURM_ARRAY_TASK_ID\" = 6 ] && exit 3\n"
        "exit 0\n");
  Write(work / "after.sh", "#!/bin/sh\nls done > marker.part && mv marker.part marker\n");
  fs::create_directories(work / "done");
  fs::create_directories(work / "out");

  const auto begin = std::chrono::steady_clock::now();
  // The submitter's environment reaches the tasks (sbatch's --export=ALL).
  const std::string array = Submit(cluster, "--array=1-6 -o 'out/%A_%a.out' --export=ALL,PROBE=from-submitter task.sh");
  const std::string after = Submit(cluster, "--dependency=afterany:" + array + " -o out/after.out after.sh");
  // An output folder that does not exist: Slurm does not make it, and the
  // task fails before its script runs.
  const std::string lost = Submit(cluster, "--array=1-1 -o 'missing/%A_%a.out' task.sh");
  std::cout << "submitting took " << SecondsSince(begin) << " s\n";
  EXPECT_EQ(Trim(cluster.Run("squeue -h -j " + after + " -o '%t %r %E'")),
            "PD Dependency afterany:" + array + "_*(unfulfilled)");

  const bool marked = WaitFor(180, [&] { return fs::exists(work / "marker"); });
  const double took = SecondsSince(begin);
  ASSERT_TRUE(marked) << cluster.Diagnostics();
  std::cout << "6 tasks and the job after them took " << took << " s from the first submit\n";

  // Every task's file, the dependent job after all of them.
  EXPECT_EQ(ReadFile(work / "marker"), "1\n2\n3\n4\n5\n6\n");
  for (int task = 1; task <= 6; ++task) {
    const std::string id = std::to_string(task);
    EXPECT_EQ(ReadFile(work / "done" / id),
              array + " " + id + " 6 from-submitter " + fs::canonical(work).string() + "\n");
    EXPECT_TRUE(fs::exists(work / "out" / (array + "_" + id + ".out"))) << id;
  }
  EXPECT_FALSE(fs::exists(work / "missing"));

  // What scontrol says of each task: one record a task, its own JobId
  // (not array + task), COMPLETED or FAILED with the script's exit code.
  std::map<std::string, Record> tasks = Tasks(cluster, array);
  ASSERT_EQ(tasks.size(), 6u) << cluster.Diagnostics();
  std::set<std::string> jobIds;
  for (int task = 1; task <= 6; ++task) {
    Record& record = tasks[std::to_string(task)];
    std::cout << Brief(record) << "\n";
    EXPECT_EQ(record["ArrayJobId"], array);
    jobIds.insert(record["JobId"]);
    if (task < 6) {
      EXPECT_EQ(record["JobState"], "COMPLETED") << Brief(record);
      EXPECT_EQ(record["ExitCode"], "0:0") << Brief(record);
    }
  }
  EXPECT_EQ(jobIds.size(), 6u);
  EXPECT_EQ(tasks["6"]["JobState"], "FAILED") << Brief(tasks["6"]);
  EXPECT_EQ(tasks["6"]["Reason"], "NonZeroExitCode") << Brief(tasks["6"]);
  EXPECT_EQ(tasks["6"]["ExitCode"], "3:0") << Brief(tasks["6"]);
  Record afterRecord = Records(cluster.Run("scontrol show job -o " + after)).at(0);
  EXPECT_EQ(afterRecord["JobState"], "COMPLETED") << Brief(afterRecord);

  ASSERT_TRUE(WaitFor(60, [&] { return Queue(cluster, lost).empty(); })) << cluster.Diagnostics();
  Record lostRecord = Tasks(cluster, lost)["1"];
  std::cout << "output folder missing: " << Brief(lostRecord) << "\n";
  EXPECT_EQ(lostRecord["JobState"], "FAILED") << Brief(lostRecord);
  EXPECT_EQ(lostRecord["Reason"], "JobLaunchFailure") << Brief(lostRecord);

  StopAndExpectNothingLeft(cluster);
}

TEST(SlurmCluster, TellsATaskThatHitItsTimeLimitFromTasksCancelledRunningAndWaiting) {
  SlurmCluster cluster;
  ASSERT_TRUE(cluster.Started()) << cluster.Diagnostics();
  const fs::path work = cluster.Work();
  Write(work / "sleeper.sh", kSleeper);
  fs::create_directories(work / "out");

  const auto begin = std::chrono::steady_clock::now();
  // The shortest limit Slurm takes is a minute (0:01, one second, becomes
  // 1:00), and it looks for jobs past their limits every 30 s. Lowering a
  // running task's limit to 0 makes it overdue at once: TIMEOUT within 30 s.
  const std::string timed = Submit(cluster, "--array=1-1 --time=0:01 -o 'out/%A_%a.out' sleeper.sh");
  // One task at a time (%1): one runs, three wait.
  const std::string cancelled = Submit(cluster, "--array=1-4%1 -o 'out/%A_%a.out' sleeper.sh");
  ASSERT_TRUE(WaitFor(120, [&] { return Queue(cluster, timed + "_1") == timed + "_1 R\n"; }))
      << cluster.Diagnostics();
  EXPECT_EQ(Tasks(cluster, timed)["1"]["TimeLimit"], "00:01:00");
  int status = -1;
  const std::string updated = cluster.Run("scontrol update JobId=" + timed + "_1 TimeLimit=0", &status);
  EXPECT_EQ(status, 0) << updated;
  const auto limited = std::chrono::steady_clock::now();

  // On one processor the second array waits for the first.
  ASSERT_TRUE(WaitFor(120, [&] { return Queue(cluster, cancelled + "_1") == cancelled + "_1 R\n"; }))
      << cluster.Diagnostics();
  ASSERT_TRUE(WaitFor(30, [&] { return fs::exists(work / "out" / (cancelled + "_1.out")); }));
  EXPECT_EQ(cluster.Run("squeue -h -j " + cancelled + " -t PENDING -o '%i %r'"),
            cancelled + "_[2-4%1] JobArrayTaskLimit\n");
  const std::string cancelOutput = cluster.Run("scancel " + cancelled, &status);
  EXPECT_EQ(status, 0) << cancelOutput;
  EXPECT_TRUE(WaitFor(60, [&] { return Queue(cluster, cancelled).empty(); })) << cluster.Diagnostics();

  ASSERT_TRUE(WaitFor(120, [&] { return Queue(cluster, timed).empty(); })) << cluster.Diagnostics();
  std::cout << "TIMEOUT came " << SecondsSince(limited) << " s after the limit was lowered\n";
  std::cout << "the test's jobs took " << SecondsSince(begin) << " s\n";

  std::cout << "scontrol show job -o, in brief:\n";
  std::map<std::string, Record> timedTasks = Tasks(cluster, timed);
  std::map<std::string, Record> cancelledTasks = Tasks(cluster, cancelled);
  for (const auto* tasks : {&timedTasks, &cancelledTasks}) {
    for (const auto& [id, record] : *tasks) std::cout << "  " << Brief(record) << "\n";
  }
  std::cout << "squeue -t all:\n" << cluster.Run("squeue -h -t all -o '  %i %T %r' -j " + timed + "," + cancelled);
  std::cout << "sacct -j " << timed << ":\n" << cluster.Run("sacct -j " + timed, &status);
  std::cout << "(exit status " << status << ")\n";

  // Killed by its time limit: TIMEOUT, TimeLimit; the exit code varies
  // (0:15, 143:0, 0:0 were seen), so a back end reads the state.
  ASSERT_EQ(timedTasks.count("1"), 1u);
  EXPECT_EQ(timedTasks["1"]["JobState"], "TIMEOUT") << Brief(timedTasks["1"]);
  EXPECT_EQ(timedTasks["1"]["Reason"], "TimeLimit") << Brief(timedTasks["1"]);
  EXPECT_NE(ReadFile(work / "out" / (timed + "_1.out")).find("DUE TO TIME LIMIT ***"), std::string::npos)
      << ReadFile(work / "out" / (timed + "_1.out"));
  // Cancelled while running: CANCELLED with no reason; cancelled while
  // waiting: one record for the tasks 2-4 together, named with the array's
  // limit of tasks at a time, CANCELLED, the reason they were waiting for
  // kept (JobArrayTaskLimit here).
  ASSERT_EQ(cancelledTasks.size(), 2u) << cluster.Diagnostics();
  EXPECT_EQ(cancelledTasks["1"]["JobState"], "CANCELLED") << Brief(cancelledTasks["1"]);
  EXPECT_EQ(cancelledTasks["1"]["Reason"], "None") << Brief(cancelledTasks["1"]);
  ASSERT_EQ(cancelledTasks.count("2-4%1"), 1u) << cluster.Diagnostics();
  EXPECT_EQ(cancelledTasks["2-4%1"]["JobState"], "CANCELLED") << Brief(cancelledTasks["2-4%1"]);
  EXPECT_EQ(cancelledTasks["2-4%1"]["ExitCode"], "0:0") << Brief(cancelledTasks["2-4%1"]);
  EXPECT_NE(ReadFile(work / "out" / (cancelled + "_1.out")).find(" CANCELLED AT "), std::string::npos)
      << ReadFile(work / "out" / (cancelled + "_1.out"));
  EXPECT_FALSE(fs::exists(work / "out" / (cancelled + "_2.out")));

  // The killed tasks' processes are gone with them.
  const std::vector<pid_t> sleeps = TaskPids(cluster);
  EXPECT_EQ(sleeps.size(), 2u);
  ExpectGone(sleeps, "a killed task's sleep");

  StopAndExpectNothingLeft(cluster);
}

// Whether each of these default places of Slurm and munge exists, and when
// it last changed: a private cluster touches none of them.
std::string SystemPlaces() {
  std::string text;
  for (const char* path : {"/etc/slurm", "/etc/munge", "/var/spool", "/var/spool/slurmd", "/var/spool/slurmctld",
                           "/var/lib/slurm", "/var/log/slurm", "/var/lib/munge", "/var/log/munge", "/run/munge",
                           "/run/slurmctld.pid", "/run/slurmd.pid", "/var/run/slurmctld.pid"}) {
    struct stat info {};
    text += path;
    if (stat(path, &info) == 0) {
      text += " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    } else {
      text += " absent";
    }
    text += "\n";
  }
  return text;
}

TEST(SlurmCluster, TwoAtOnceKeepApartAndStopLeavesNothingRunning) {
  const std::string places = SystemPlaces();
  // A folder with no cluster in it stops without complaint.
  {
    const fs::path empty = fs::temp_directory_path() / ("tendwell-slurm-empty-" + std::to_string(getpid()));
    fs::create_directories(empty);
    int status = -1;
    const std::string said = RunCommand(
        ShellWord(TENDWELL_SOURCE_DIR "/tests/support/slurm-cluster.sh") + " stop " + ShellWord(empty) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << said;
    fs::remove_all(empty);
  }

  SlurmCluster first;
  ASSERT_TRUE(first.Started()) << first.Diagnostics();
  SlurmCluster second;
  ASSERT_TRUE(second.Started()) << second.Diagnostics();
  const auto setting = [](const SlurmCluster& cluster, const std::string& name) {
    return Trim(cluster.Run("sed -n 's/^" + name + "=//p' \"$SLURM_CONF\""));
  };
  for (const char* name : {"ClusterName", "SlurmctldPort", "SlurmdPort"}) {
    EXPECT_NE(setting(first, name), setting(second, name)) << name;
  }

  // A job on the first is not seen by the second; it is still running when
  // the first stops, which ends it too.
  Write(fs::path(first.Work()) / "sleeper.sh", kSleeper);
  const std::string job = Submit(first, "-o sleeper.out sleeper.sh");
  ASSERT_TRUE(WaitFor(60, [&] { return TaskPids(first).size() == 1; })) << first.Diagnostics();
  EXPECT_EQ(Queue(first, job), job + " R\n");
  EXPECT_EQ(second.Run("squeue -h -o %i"), "");
  const std::vector<pid_t> sleeps = TaskPids(first);
  StopAndExpectNothingLeft(first);
  ExpectGone(sleeps, "the running job's sleep");

  // The second goes on alone.
  EXPECT_EQ(Trim(second.Run("sinfo -h -o %t")), "idle");
  StopAndExpectNothingLeft(second);
  EXPECT_EQ(SystemPlaces(), places);
}

}  // namespace
