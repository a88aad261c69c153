#!/bin/sh
# More search threads than the memory the process may have: the engine says
# so, keeps its thread count and plays on; at a weaker level, which searches
# on one thread, the count is taken and no other thread is made.
# Usage: threads_without_memory.sh TAVIKORUN-USI
ulimit -v 1500000 || exit 1
out=$(printf 'setoption name Threads value 256\nisready\nposition startpos\ngo depth 2\nsetoption name SkillLevel value 5\nisready\ngo depth 2\nquit\n' | "$1")
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ "$(printf '%s\n' "$out" | grep -c '^info string')" -eq 1 ] || exit 1
printf '%s\n' "$out" | grep -q '^info string Threads: no memory for 256 threads; the count stays at 1$' || exit 1
[ "$(printf '%s\n' "$out" | grep -c '^readyok$')" -eq 2 ] || exit 1
[ "$(printf '%s\n' "$out" | grep -c '^bestmove ')" -eq 2 ] || exit 1
