#!/bin/sh
# A hash table larger than the memory the process may have: the engine says
# so, keeps its table and plays on. Usage: hash_without_memory.sh TAVIKORUN-USI
ulimit -v 1500000 || exit 1
out=$(printf 'setoption name USI_Hash value 4096\nisready\nposition startpos\ngo depth 2\nquit\n' | "$1")
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
printf '%s\n' "$out" | grep -q '^info string USI_Hash: no memory for 4096 MB; the table stays at 64 MB$' || exit 1
printf '%s\n' "$out" | grep -q '^readyok$' || exit 1
printf '%s\n' "$out" | grep -q '^bestmove ' || exit 1
