#!/bin/sh
# The job that follows an experiment's Slurm job array (afterany), started
# in the experiment's folder: the tables and plots when every run is done;
# otherwise failed.txt names each run left and what the scheduler says of
# its task (cancelled, its time limit, a node's failure), and a resubmission
# does them.
#   sbatch ... slurm-results.sh ARRAY_JOB_ID
set -u
array=${1:?the array job id}
IFS= read -r world <stage/world-path
set -- $(lua5.1 stage/tools/experiment/ledger.lua count)
if [ "$3" -gt 0 ]; then
  # The controller keeps a finished job's record for a while (MinJobAge);
  # then only the accounting has it, where there is one.
  scontrol show job -o "$array" >slurm/tasks 2>/dev/null ||
    sacct -j "$array" -X -n -P -o JobID,State,Reason >slurm/tasks 2>/dev/null || : >slurm/tasks
  lua5.1 stage/tools/experiment/ledger.lua failed slurm/tasks || exit 1
  echo "tools/experiment.sh: $3 of $4 runs are not done, each in $PWD/failed.txt; submit the same command again to do them" >&2
  exit 1
fi
set -- "$PWD/stage/tools/experiment" "$world"
. stage/tools/experiment/results.sh
