#!/usr/bin/env bash
# Background jobs of the OS/2 build in a real terminal, driven through tmux:
# the report of an ended job before the next prompt, jobs, kill %n, wait,
# $!, job names, the editor's Jobs key, the warning of exit and the
# second exit, Ctrl-C reaching the
# foreground program (or the whole foreground pipeline) and not the shell,
# and no process left behind by any of them.
#
#   tests/terminal/os2_jobs.sh MORVANE_OS2
#
# capture-pane shows tabs as blanks and drops the blanks at the end of a
# line.  Each scenario runs on a tmux server of its own, killed at the end; every
# wait for the screen is a bounded poll.  The processes counted are the
# shell's own descendants.
set -u
shell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
failures=0
socket=""

cleanup() {
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($scenario): $*"
  screen | sed 's/^/  | /'
  failures=$((failures + 1))
}

# Starts the shell in a new terminal.
start() {
  scenario=$1
  [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null
  socket="morvane-jobs-$$-$scenario"
  tmux -L "$socket" new-session -d -x 120 -y 40 \
    "cd $scratch && env -i PATH=/usr/bin:/bin HOME=$scratch TERM=xterm PS1='\$ ' $shell" || exit 1
  shellpid=""
  for _ in $(seq 100); do
    shellpid=$(tmux -L "$socket" list-panes -F '#{pane_pid}' 2>/dev/null)
    [ -n "$shellpid" ] && screen_has '^\$ *$' && return 0
    sleep 0.05
  done
  fail "no prompt"
}

screen() { tmux -L "$socket" capture-pane -p -S -200 2>/dev/null; }
screen_has() { screen | grep -q -- "$1"; }

# Waits (at most five seconds) for a line matching the pattern.
expect() {
  for _ in $(seq 100); do
    screen_has "$1" && return 0
    sleep 0.05
  done
  fail "never saw: $1"
  return 1
}

# Waits (at most five seconds) until the process has ended (a zombie or gone).
await_end() {
  local state
  for _ in $(seq 100); do
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    case $state in "" | Z*) return 0 ;; esac
    sleep 0.05
  done
  fail "process $1 did not end"
}

type_line() { tmux -L "$socket" send-keys -l -- "$1"; tmux -L "$socket" send-keys Enter; }

# The shell's descendants (its children and theirs).
descendants() {
  local all=() queue=("$1") p kids
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    kids=$(ps -o pid= --ppid "$p" 2>/dev/null)
    for k in $kids; do all+=("$k"); queue+=("$k"); done
  done
  echo "${all[@]}"
}

# Waits (at most five seconds) for the shell to have left.
expect_shell_gone() {
  for _ in $(seq 100); do kill -0 "$shellpid" 2>/dev/null || return 0; sleep 0.05; done
  fail "$1"
}

expect_no_descendants() {
  local left
  for _ in $(seq 100); do
    left=$(descendants "$shellpid")
    [ -z "$left" ] && return 0
    sleep 0.05
  done
  fail "processes left behind: $(ps -o pid=,stat=,args= -p "${left// /,}")"
}

# ---- an ended job is reported before the next prompt; $!, jobs -l ----------
start report
type_line 'sleep 0.3 &'
expect '^\[1\] [0-9][0-9]*$'
pid=$(screen | sed -n 's/^\[1\] \([0-9][0-9]*\)$/\1/p' | head -1)
type_line 'echo "bang $!"; jobs -l'
expect "^bang $pid\$"
expect "^\[1\] + $pid  "
# Once it has ended, the next empty line brings the report, then a prompt.
await_end "$pid"
type_line ''
expect "^Process $pid terminated - Normal Exit (0)\$"
type_line 'jobs; echo "no jobs"'
expect '^no jobs$'
screen | sed -n '/^\$ jobs; echo "no jobs"/,$p' | grep -q '^\[1\]' && fail "the ended job is still listed"
expect_no_descendants

# ---- kill %n, wait, and the report of a killed job ---------------------------
start kill
type_line 'sleep 100 &'
expect '^\[1\] [0-9]'
type_line 'sleep 100 &'
expect '^\[2\] [0-9]'
type_line 'jobs'
expect '^\[1\] -  '
expect '^\[2\] +  '
type_line 'kill %1; wait %1; echo "waited $?"'
expect '^waited 3$'
second=$(screen | sed -n 's/^\[2\] \([0-9][0-9]*\)$/\1/p' | head -1)
type_line 'kill %2'
await_end "$second"
type_line 'echo next'
expect '^Process [0-9]* terminated - Killed (3)$'
expect_no_descendants

# ---- a job is named by its command line; the Jobs key shows the tree -------
start jobskey
type_line 'sleep 100 &'
expect '^\[1\] [0-9]'
type_line 'jobs'
expect '^\[1\] + *sleep 100 &$'
tmux -L "$socket" send-keys -l 'echo j'
tmux -L "$socket" send-keys M-F1
expect '^   PID  PPID TC Name     Program$'
expect "^ *$shellpid .*MORVANE"
expect ' SLEEP  *C:.*SLEEP\.EXE$'
tmux -L "$socket" send-keys -l 'k'
tmux -L "$socket" send-keys Enter
expect '^jk$'

# ---- exit warns once, the second exit leaves and ends the jobs ---------------
start exit
type_line 'sleep 100 &'
expect '^\[1\] [0-9]'
job=$(screen | sed -n 's/^\[1\] \([0-9][0-9]*\)$/\1/p' | head -1)
type_line 'exit'
expect '^You have running jobs\.$'
type_line 'echo "still here"'
expect '^still here$'
type_line 'exit'
expect_shell_gone "the second exit did not leave"
kill -0 "$job" 2>/dev/null && fail "the job $job outlived the shell"

# ---- Ctrl-C ends the foreground program, the shell carries on ----------------
start interrupt
type_line 'sleep 100; echo "after $?"'
for _ in $(seq 100); do [ -n "$(descendants "$shellpid")" ] && break; sleep 0.05; done
tmux -L "$socket" send-keys C-c
expect 'after 130$'
type_line 'echo "alive"'
expect '^alive$'
expect_no_descendants

# ---- Ctrl-C ends a whole foreground pipeline with real pipes -----------------
start pipeline
type_line 'set -o realpipes; /bin/sh -c "sleep 100; echo left" | /bin/sh -c "sleep 100; cat"; echo "after $?"'
for _ in $(seq 100); do
  [ "$(descendants "$shellpid" | wc -w)" -ge 4 ] && break
  sleep 0.05
done
tmux -L "$socket" send-keys C-c
expect 'after 130$'
expect_no_descendants
type_line 'sleep 100 | cat & jobs'
expect '^\[1\] +  '
type_line 'kill %1; wait; echo "collected"'
expect '^collected$'
type_line 'exit'
expect_shell_gone "the shell did not leave"

[ "$failures" -eq 0 ] && echo "all scenarios passed"
exit $((failures > 0))
