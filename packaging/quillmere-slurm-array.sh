#!/bin/sh
# Converts an archive as a Slurm job array: one task per shard, each with one
# engine per CPU it is given.
#
#   sbatch quillmere-slurm-array.sh               every shard
#   sbatch --array=3 quillmere-slurm-array.sh     shard 3 again (say after it
#                                                 was cancelled): --update
#                                                 skips what it finished
#
# The shard count is written here once (QUILLMERE_SHARDS, below) and never
# taken from the array, so a task re-run alone converts the same share. Keep
# the --array range equal to 1-N. Settings come from the environment sbatch
# passes on, with these defaults:
#   QUILLMERE_SHARDS  16               the N of --shard K/N
#   QUILLMERE_SOURCE  /shared/archive  the folder converted, with subfolders
#   QUILLMERE_OUT     /shared/pdf      the output folder; report-K.csv there
#   QUILLMERE_FORMAT  pdf              the --to format
#   QUILLMERE_CACHE   (unset)          XDG_CACHE_HOME for the engines'
#                                      profiles: best a local disk
#SBATCH --job-name=quillmere
#SBATCH --array=1-16
#SBATCH --cpus-per-task=8
#SBATCH --mem-per-cpu=500M
set -eu

shards=${QUILLMERE_SHARDS:-16}
source=${QUILLMERE_SOURCE:-/shared/archive}
out=${QUILLMERE_OUT:-/shared/pdf}
format=${QUILLMERE_FORMAT:-pdf}
if [ -n "${QUILLMERE_CACHE:-}" ]; then
    export XDG_CACHE_HOME="$QUILLMERE_CACHE"
fi

shard=${SLURM_ARRAY_TASK_ID:?not run as a job array task (sbatch --array=1-$shards)}
if [ "$shard" -lt 1 ] || [ "$shard" -gt "$shards" ]; then
    echo "quillmere-slurm-array.sh: task $shard is outside the shards 1-$shards" >&2
    exit 2
fi

# A requeued or re-run task resumes: --update skips what is done. A document
# that fails is listed in the report without failing the task, which would
# hold back afterok dependants and make a retry convert the whole shard again.
exec quillmere-convert --to "$format" --recursive --update --failures-ok \
    --shard "$shard/$shards" --out "$out" --report "$out/report-$shard.csv" "$source"
