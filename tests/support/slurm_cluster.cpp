/*
 * Starts a private Slurm cluster by running the helper script's start mode in a fresh temporary
 * folder, turns the KEY=VALUE lines it prints into shell export words and, once it succeeded,
 * reads the daemons' pid files. Run puts a cd into the work folder and those exports before each
 * command; Stop, also called by the destructor before it deletes the folder, runs the script's
 * stop mode.
 */
#include "support/slurm_cluster.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kScript = TENDWELL_SOURCE_DIR "/tests/support/slurm-cluster.sh";

pid_t PidIn(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : -1;
}

}  // namespace

bool ProcessAlive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows ") " after the command name, so the last ')' is searched, as the name
  // itself may hold one; Z marks a zombie.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") != 0;
}

SlurmCluster::SlurmCluster() {
  char pattern[] = "/tmp/tendwell-slurm-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
  fs::create_directory(Work());

  const auto begin = std::chrono::steady_clock::now();
  int status = -1;
  const std::string output =
      RunCommand(ShellWord(kScript) + " start " + ShellWord(directory) + " 2>" + ShellWord(directory + "/start.err"),
                 &status);
  startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  startOutput = output + ReadFile(directory + "/start.err");
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    // Lines without '=' or starting with it are not variables.
    if (equals == std::string::npos || equals == 0) continue;
    environment += "export " + line.substr(0, equals) + "=" + ShellWord(line.substr(equals + 1)) + "; ";
  }
  // An exit status of 0 is not enough: SLURM_CONF must also have been printed.
  started = status == 0 && environment.find("export SLURM_CONF=") != std::string::npos;
  if (started) {
    for (const char* file : {"run/slurmctld.pid", "run/slurmd.pid", "munge/munged.pid"}) {
      daemonPids.push_back(PidIn(directory + "/" + file));
    }
  }
}

SlurmCluster::~SlurmCluster() {
  Stop();
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

std::string SlurmCluster::Run(const std::string& command, int* status) const {
  // The newline before } lets the command end without a semicolon or with a comment.
  return RunCommand("cd " + ShellWord(Work()) + " && " + environment + "{ " + command + "\n} 2>&1", status);
}

int SlurmCluster::Stop(std::string* output) {
  int status = -1;
  const std::string said = RunCommand(ShellWord(kScript) + " stop " + ShellWord(directory) + " 2>&1", &status);
  if (output != nullptr) *output = said;
  return status;
}

std::string SlurmCluster::Diagnostics() const {
  std::string text = "--- start\n" + startOutput;
  text += "--- squeue -t all\n" + Run("timeout 10 squeue -t all -o '%i %T %r %E'");
  text += "--- scontrol show job -o\n" + Run("timeout 10 scontrol show job -o");
  for (const char* log : {"slurmctld.log", "slurmd.log", "munged.log"}) {
    text += std::string("--- ") + log + "\n" + RunCommand("tail -n 40 " + ShellWord(directory + "/log/" + log));
  }
  return text;
}
