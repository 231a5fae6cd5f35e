#!/bin/sh
# The shipped Slurm job-array script on a real Slurm: a private single-node
# cluster (its own munge key and socket, ports and state folder) runs it
# over a small tree holding twins (x.doc and x.docx) and a damaged document.
# The shard reports together must equal one unsharded run, with no target
# written by two shards; then one task is cancelled mid-run and submitted
# again alone, and must finish its share.
#
#   slurmArray.sh <folder of quillmere-convert> <source tree>
#
# Exits 77 (skipped) when Slurm or munge is missing or the daemons cannot run
# here (not root); under CI that is a failure instead.
set -eu

bin=$(realpath "$1")
tree=$(realpath "$2")
script=$tree/packaging/quillmere-slurm-array.sh
corpus=$tree/tests/corpus
shards=3

fail() {
    echo "slurmArray: $*" >&2
    exit 1
}
skip() {
    [ -n "${CI:-}" ] && fail "cannot run under CI: $*"
    echo "slurmArray: skipped: $*" >&2
    exit 77
}

# The script the documentation shows is the one shipped and run here.
python3 - "$tree/docs/job-runners.md" "$script" <<'PY' || fail "docs/job-runners.md shows another script than $script"
import re, sys
shown = re.findall(r'```sh\n(#!/bin/sh\n.*?)```', open(sys.argv[1]).read(), re.S)
sys.exit(0 if shown == [open(sys.argv[2]).read()] else 1)
PY

[ "$(id -u)" -eq 0 ] || skip "slurmd runs only as root"
for tool in munged munge slurmctld slurmd sbatch squeue scontrol scancel sinfo python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done

host=$(hostname -s)
state=$(mktemp -d "${TMPDIR:-/tmp}/qm-slurm-XXXXXX")
# munged wants its socket's folders open to all.
chmod 711 "$state"
mkdir -m 755 "$state/run"
mkdir "$state/ctld" "$state/spool" "$state/work"
work=$state/work

# The cgroup folders slurmd makes, to remove if they were not there before.
cgroupsBefore=$(ls -d /sys/fs/cgroup/*/slurm* /sys/fs/cgroup/slurm* 2>/dev/null || true)

stopDaemon() {
    [ -s "$1" ] || return 0
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}
cleanUp() {
    status=$?
    scancel --quiet --full --partition=qmtest 2>/dev/null || true
    stopDaemon "$state/slurmd.pid"
    stopDaemon "$state/slurmctld.pid"
    stopDaemon "$state/munged.pid"
    for folder in $(ls -d /sys/fs/cgroup/*/slurm* /sys/fs/cgroup/slurm* 2>/dev/null || true); do
        case " $(echo $cgroupsBefore) " in
            *" $folder "*) ;;
            *) find "$folder" -depth -type d -exec rmdir {} + 2>/dev/null || true ;;
        esac
    done
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for log in "$state"/*.log "$work"/task-*.log "$work/whole.err"; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; } >&2
        done
    fi
    rm -rf "$state"
    exit "$status"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM

# munge: a key and socket of our own, so that no system set-up is needed.
head -c 1024 /dev/urandom >"$state/munge.key"
chmod 400 "$state/munge.key"
/usr/sbin/munged --key-file="$state/munge.key" --socket="$state/run/munge.socket" \
    --pid-file="$state/munged.pid" --log-file="$state/munged.log" --seed-file="$state/munge.seed" ||
    skip "munged does not start: $(tail -n 1 "$state/munged.log" 2>/dev/null)"

# Two free ports, as the system hands them out.
ports=$(python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
memory=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
cat >"$state/slurm.conf.in" <<CONF
ClusterName=qmtest
SlurmctldHost=$host
SlurmctldPort=${ports% *}
SlurmdPort=${ports#* }
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/run/munge.socket
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
ProctrackType=@PROCTRACK@
TaskPlugin=@TASKS@
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$state/jobcomp.txt
MinJobAge=3600
ReturnToService=2
KillWait=10
MpiDefault=none
NodeName=$host CPUs=$(nproc --all) RealMemory=$memory State=UNKNOWN
PartitionName=qmtest Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
cat >"$state/cgroup.conf" <<CONF
CgroupPlugin=autodetect
ConstrainCores=yes
ConstrainRAMSpace=yes
CONF
export SLURM_CONF="$state/slurm.conf"
# Tasks in cgroups, as on real sites (a memory limit and a CPU set); where
# the cgroups cannot be written (a container), without them.
startSlurm() { # proctrack plugin, task plugins
    sed -e "s|@PROCTRACK@|$1|" -e "s|@TASKS@|$2|" "$state/slurm.conf.in" >"$state/slurm.conf"
    /usr/sbin/slurmctld -i || return 1
    /usr/sbin/slurmd || return 1
    for _ in $(seq 100); do
        [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && return 0
        sleep 0.2
    done
    return 1
}
if ! startSlurm proctrack/cgroup task/affinity,task/cgroup; then
    echo "slurmArray: note: Slurm without cgroups: $(tail -n 2 "$state/slurmd.log" 2>/dev/null)" >&2
    stopDaemon "$state/slurmd.pid"
    stopDaemon "$state/slurmctld.pid"
    startSlurm proctrack/linuxproc task/affinity ||
        skip "Slurm does not start: $(tail -n 3 "$state/slurmctld.log" "$state/slurmd.log" 2>/dev/null)"
fi

# The tree: twins in two folders, a damaged document, and enough others that
# each shard has several.
mkdir -p "$work/in/sub folder"
cp "$corpus/doc/simple.doc" "$work/in/twin.doc"
cp "$corpus/docx/61787.docx" "$work/in/twin.docx"
cp "$corpus/doc/footnote.doc" "$work/in/sub folder/Twin.doc"
cp "$corpus/docx/HeaderFooterUnicode.docx" "$work/in/sub folder/Twin.DOCX"
cp "$corpus/odd/truncated62886.docx" "$work/in/broken.docx"
for n in 1 2 3 4 5 6; do
    cp "$corpus/doc/simple.doc" "$work/in/letter $n.doc"
    cp "$corpus/docx/61787.docx" "$work/in/sub folder/note $n.docx"
done

# The job's environment: the built program and the script's settings.
export PATH="$bin:$PATH"
export QUILLMERE_SHARDS=$shards QUILLMERE_SOURCE="$work/in" QUILLMERE_OUT="$work/out" QUILLMERE_FORMAT=txt
export QUILLMERE_CACHE="$work/cache"

submit() { # array range
    sbatch --parsable --array="$1" --cpus-per-task=1 --mem-per-cpu=1G --chdir="$work" \
        --output="$work/task-%a.log" "$script"
}
waitFor() { # job
    for _ in $(seq 600); do
        [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    fail "job $1 still runs after two minutes"
}
# "task state exit-code" for each task of a job.
tasksOf() {
    scontrol -o show job "$1" | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*ExitCode=\([0-9:]*\).*/\1 \2 \3/p' |
        sort -n
}

# The whole array, and one unsharded run to compare with meanwhile.
job=$(submit "1-$shards")
code=0
XDG_CACHE_HOME="$work/cache" quillmere-convert --to txt --recursive --jobs 1 --out "$work/whole" \
    --report "$work/whole.csv" "$work/in" >/dev/null 2>"$work/whole.err" || code=$?
[ "$code" -eq 1 ] || fail "the unsharded run exited with $code, not 1 for its broken document"
waitFor "$job"
tasks=$(tasksOf "$job")
expected=$(for k in $(seq "$shards"); do echo "$k COMPLETED 0:0"; done)
[ "$tasks" = "$expected" ] || fail "tasks ended as: $tasks"

# Compares the shard reports with the unsharded one: the same sources with the
# same targets and statuses, each target named by one shard only, each twin
# pair inside one shard as one converted and one refused, and the same texts.
compare() { # mode: first or resumed
    python3 - "$1" "$work" "$shards" <<'PY'
import csv, filecmp, os, sys
mode, work, shards = sys.argv[1], sys.argv[2], int(sys.argv[3])
def rows(path, root):
    with open(path, newline='') as f:
        return [(r['source'], os.path.relpath(r['target'], root), r['status']) for r in csv.DictReader(f)]
whole = rows(f'{work}/whole.csv', f'{work}/whole')
shard_of, union, problems = {}, [], []
for k in range(1, shards + 1):
    mine = rows(f'{work}/out/report-{k}.csv', f'{work}/out')
    for source, target, status in mine:
        if shard_of.setdefault(target, k) != k:
            problems.append(f'{target} named by shards {shard_of[target]} and {k}')
    union += mine
    for target in {t for _, t, _ in mine}:
        statuses = sorted(s for _, t, s in mine if t == target)
        if len(statuses) == 2 and mode == 'first' and statuses != ['Error', 'OK']:
            problems.append(f'twins of {target} ended as {statuses}')
if mode == 'first':
    if sorted(union) != sorted(whole):
        problems.append(f'shards {sorted(union)} but unsharded {sorted(whole)}')
else:
    if sorted(r[:2] for r in union) != sorted(r[:2] for r in whole):
        problems.append('the sources or targets differ from the unsharded run')
    for source, target, status in union:
        expected = [s for so, t, s in whole if so == source][0]
        # A resume does not try again what failed and has not changed since.
        if status not in ({'OK', 'Skipped'} if expected == 'OK' else {expected, 'Skipped', 'Failed earlier'}):
            problems.append(f'{source} ended as {status}, unsharded {expected}')
for _, target, status in whole:
    if status == 'OK' and not filecmp.cmp(f'{work}/whole/{target}', f'{work}/out/{target}', shallow=False):
        problems.append(f'{target} differs from the unsharded run')
twins = [t for t in {t for _, t, _ in whole} if sum(1 for _, u, _ in whole if u == t) == 2]
if len(twins) != 2:
    problems.append(f'the tree should hold two pairs of twins, not {twins}')
if len({shard_of.get(t) for t in shard_of}) < 2:
    problems.append('all documents fell in one shard')
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
}
compare first || fail "the shards' work differs from one run's"

# The shard with the most documents, its targets removed: cancelled once it
# has converted one, then submitted again alone.
shard=$(for k in $(seq "$shards"); do echo "$(($(wc -l <"$work/out/report-$k.csv") - 1)) $k"; done | sort -n | tail -n 1)
shard=${shard#* }
python3 - "$work/out/report-$shard.csv" <<'PY' | while IFS= read -r target; do rm -f "$target"; done
import csv, sys
for r in csv.DictReader(open(sys.argv[1], newline='')):
    print(r['target'])
PY
rm -f "$work/task-$shard.log"
job=$(submit "$shard")
for _ in $(seq 600); do
    grep -q '^OK' "$work/task-$shard.log" 2>/dev/null && break
    sleep 0.1
done
scancel "${job}_$shard"
waitFor "$job"
cancelled=$(tasksOf "$job")
case "$cancelled" in
    "$shard CANCELLED "*) ;;
    *) echo "slurmArray: note: the task ended before it could be cancelled: $cancelled" >&2 ;;
esac
job=$(submit "$shard")
waitFor "$job"
resumed=$(tasksOf "$job")
[ "$resumed" = "$shard COMPLETED 0:0" ] || fail "the re-submitted task ended as: $resumed"
grep -q '^Skipped' "$work/task-$shard.log" || fail "the re-submitted task did not resume: $(cat "$work/task-$shard.log")"
compare resumed || fail "after the re-run, the shards' work differs from one run's"
echo "slurmArray: passed ($shards shards, cancelled: $cancelled)"
