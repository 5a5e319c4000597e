#pragma once
// A real one-node Slurm cluster of a test's own (tests/support/slurm-cluster.sh):
// its own munged, slurmctld and slurmd, configuration, ports and folders, all
// in a temporary folder that is removed with it. The destructor stops the
// daemons and what the jobs left running, also when the test failed.

#include <sys/types.h>

#include <string>
#include <vector>

class SlurmCluster {
public:
  // Starts the cluster and waits until its node is idle; Started() tells
  // whether that worked, StartOutput() what the script said.
  SlurmCluster();
  ~SlurmCluster();
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  bool Started() const { return started; }
  const std::string& StartOutput() const { return startOutput; }
  double StartSeconds() const { return startSeconds; }

  // The folder every file of the cluster is in; Work() is a folder in it
  // for the test's own files.
  const std::string& Directory() const { return directory; }
  std::string Work() const { return directory + "/work"; }
  // The client environment start printed, e.g. SLURM_CONF=/tmp/.../slurm.conf,
  // as the words to put before a command.
  const std::string& Environment() const { return environment; }

  // A shell command run in Work() with the cluster's environment: its
  // standard output and error together, and its exit status.
  std::string Run(const std::string& command, int* status = nullptr) const;

  // The pids of slurmctld, slurmd and munged, read from their pid files when
  // the node first was idle.
  const std::vector<pid_t>& DaemonPids() const { return daemonPids; }

  // Ends everything (tests/support/slurm-cluster.sh stop): the exit status
  // of the script and what it said in *output.
  int Stop(std::string* output = nullptr);

  // The queue as squeue and scontrol see it and the daemons' logs, for a
  // failure's message.
  std::string Diagnostics() const;

private:
  std::string directory;
  std::string environment;
  std::string startOutput;
  bool started = false;
  double startSeconds = 0;
  std::vector<pid_t> daemonPids;
};

// Whether a process with this pid is alive (a zombie counts as gone).
bool ProcessAlive(pid_t pid);
