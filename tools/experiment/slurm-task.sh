#!/bin/sh
# One task of an experiment's Slurm job array, started in the experiment's
# folder: the batch on line SLURM_ARRAY_TASK_ID of stage/batches.
set -u
batch=$(sed -n "${SLURM_ARRAY_TASK_ID:?not a task of an array}p" stage/batches)
. stage/run-one.sh
