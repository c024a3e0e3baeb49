#!/bin/sh
# A Slurm cluster of one node, for the tests of the batch recipe: munged,
# slurmctld and slurmd with every file of theirs in DIR, started as
#   unshare --pid --net --mount-proc --uts --fork --kill-child \
#     sh one_node_slurm.sh DIR
# so that the daemons see their own process table, listen on a loopback
# interface of their own (no port of the machine is opened, and runs side by
# side never meet) and die with this script, whatever ends it. It prints
# "ready" once the node takes jobs, then serves until its standard input
# ends (the test closes it, or ends), stops the daemons and exits. A client
# reaches the cluster with SLURM_CONF=DIR/slurm.conf, run in this network
# namespace (nsenter --target PID --net).
set -eu
dir=$1
PATH=$PATH:/usr/sbin:/sbin
[ -d "$dir" ] || { echo "no directory $dir" >&2; exit 2; }

# The node's name and address, in this mount namespace's own hosts file.
echo node1 >/proc/sys/kernel/hostname
printf '127.0.0.1 localhost node1\n' >"$dir/hosts"
mount --bind "$dir/hosts" /etc/hosts
ip link set lo up
# The daemons look up the addresses to listen on as configured ones only,
# which the system answers only where some address other than 127.0.0.1 is
# set up; a second loopback address is one, and still reaches nothing
# outside this namespace.
ip address add 127.0.0.2/8 dev lo

mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
chmod 711 "$dir/munge"
head -c 1024 /dev/urandom >"$dir/munge/key"
chmod 600 "$dir/munge/key"

# Everything by the node itself and at once: four processors, so that the
# array's tasks run side by side; the plain scheduler, which starts a job
# as soon as it may. A job is forgotten 4 s after it ends, which keeps
# "sbatch --wait" looking every 2 s instead of backing off to 8 s.
cat >"$dir/slurm.conf" <<EOF
ClusterName=one
SlurmctldHost=node1(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MinJobAge=4
NodeName=node1 NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=all Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$dir/slurm.conf"

daemons=
stop() {
  [ -z "$daemons" ] || kill $daemons 2>/dev/null || true
  wait
}
trap stop EXIT

munged --foreground --force --socket="$dir/munge/socket" --key-file="$dir/munge/key" \
  --log-file="$dir/munge/log" --pid-file="$dir/munge/pid" --seed-file="$dir/munge/seed" \
  2>>"$dir/munge/log" </dev/null &
daemons="$daemons $!"
# Waits up to a minute for CONDITION (a command) to hold, while every
# daemon started so far runs.
await() {
  tries=600
  until "$@"; do
    for daemon in $daemons; do
      kill -0 "$daemon" 2>/dev/null || { echo "a daemon ended: see its log in $dir" >&2; exit 1; }
    done
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "gave up waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}
await test -S "$dir/munge/socket"
slurmctld -D 2>>"$dir/slurmctld.log" </dev/null &
daemons="$daemons $!"
slurmd -D -N node1 2>>"$dir/slurmd.log" </dev/null &
daemons="$daemons $!"
node_idle() { [ "$(sinfo --noheader --format=%T 2>/dev/null)" = idle ]; }
await node_idle
echo ready
cat >/dev/null
