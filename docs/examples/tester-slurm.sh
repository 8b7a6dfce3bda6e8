#!/bin/bash
# An optimisation spread over a Slurm cluster: one array task per slice, then one job that
# merges the slices once every task has ended. Submit it from a shared folder that holds the job
# file, the expert and the candle file:
#
#   korvane-tester fetch job.json --server https://trade.example.net --email me@example.net \
#       --password-file ~/.korvane-password --out bars.json
#   sbatch --array=0-31 docs/examples/tester-slurm.sh job.json bars.json results
#
# Each task runs slice $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT on the cores Slurm gave
# it and writes results/slice-<i>.json; the last step writes results/all.json in grid order,
# the same rows one machine would have found over the whole grid.
#SBATCH --job-name=korvane-optimise
#SBATCH --cpus-per-task=8
#SBATCH --mem-per-cpu=600M
#SBATCH --time=02:00:00
#SBATCH --output=korvane-optimise-%A_%a.log
set -euo pipefail

job="$1"
bars="$2"
out="${3:-results}"
tester="${KORVANE_TESTER:-korvane-tester}"
mkdir -p "$out"

if [ "${KORVANE_MERGE:-0}" = 1 ]; then
    shopt -s nullglob
    slices=("$out"/slice-*.json)
    if [ "${#slices[@]}" -ne "$KORVANE_SLICES" ]; then
        echo "only ${#slices[@]} of $KORVANE_SLICES slices finished" >&2
        exit 1
    fi
    exec "$tester" merge --out "$out/all.json" "${slices[@]}"
fi

slice="${SLURM_ARRAY_TASK_ID:?run it as an array job: sbatch --array=0-N}"
slices="${SLURM_ARRAY_TASK_COUNT:?run it as an array job}"
"$tester" optimise "$job" --bars "$bars" --slice "$slice" --slices "$slices" \
    --workers "${SLURM_CPUS_PER_TASK:-1}" --out "$out/slice-$slice.json"

# The first task queues the merge behind the whole array.
if [ "$slice" = "${SLURM_ARRAY_TASK_MIN:-0}" ]; then
    sbatch --dependency="afterok:$SLURM_ARRAY_JOB_ID" --cpus-per-task=1 \
        --export="ALL,KORVANE_MERGE=1,KORVANE_SLICES=$slices" "$0" "$job" "$bars" "$out"
fi
