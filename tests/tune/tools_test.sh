#!/usr/bin/env bash
# The training tools end to end: an output that is one of the inputs is
# refused with the input left as it was, a failed write leaves the old file,
# bad numbers and missing values are refused with a reason, and an empty
# features file trains nothing.
# Usage: tools_test.sh TUNE-FOLDER SCRATCH-FOLDER ROOT
set -u
bin=$(cd "$1" && pwd) dir=$2 root=$(cd "$3" && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# expect STATUS TEXT COMMAND...: the command exits with STATUS and says TEXT on stderr.
expect() {
  local status=$1 text=$2; shift 2
  local err got
  err=$("$@" 2>&1 >/dev/null); got=$?
  [ "$got" -eq "$status" ] || fail "$* exited $got, not $status: $err"
  [[ $err == *"$text"* ]] || fail "$* said '$err', not '$text'"
}

"$bin/tune-gen" --positions 30 --nodes 200 --seed 7 --out data.bin 2>/dev/null || fail "tune-gen"
"$bin/tune-net" features data.bin data.feat >/dev/null || fail "tune-net features"
"$bin/tune-net" random 1 good.net >/dev/null || fail "tune-net random"
cp data.bin data.keep && cp data.feat feat.keep && cp good.net net.keep
ln -f data.bin data.link

# An output that is an input, by any name.
expect 1 "is the data itself" "$bin/tune-net" features data.bin data.bin
expect 1 "is the data itself" "$bin/tune-net" features data.bin ./data.link
cmp -s data.bin data.keep || fail "tune-net features overwrote its data"
expect 1 "is also an input" "$bin/tune-train" --features data.feat --out data.feat --epochs 1
expect 1 "is also an input" "$bin/tune-train" --features data.feat --out n.net --float data.feat --epochs 1
expect 1 "name one file" "$bin/tune-train" --features data.feat --out n.net --float n.net --epochs 1
cmp -s data.feat feat.keep || fail "tune-train overwrote its features"

# A write that fails (the file size limit) leaves the old net and no partial file.
(trap '' XFSZ; ulimit -f 16; "$bin/tune-net" random 2 good.net >/dev/null 2>&1) && fail "a write past the size limit succeeded"
cmp -s good.net net.keep || fail "a failed write replaced the net"
ls good.net.partial-* >/dev/null 2>&1 && fail "a failed write left its partial file"

# Numbers read strictly, values present.
expect 2 "--batch wants a whole number from 1 to" "$bin/tune-train" --features data.feat --out n.net --batch 1e10
expect 2 "--seed wants a whole number from 0 to" "$bin/tune-train" --features data.feat --out n.net --seed 1e30
expect 2 "--rate wants a number from" "$bin/tune-train" --features data.feat --out n.net --rate nan
expect 2 "--epochs needs a value" "$bin/tune-train" --features data.feat --out n.net --epochs
expect 2 "--nodes wants a whole number from 1 to" "$bin/tune-gen" --nodes 0 --out x.bin
expect 2 "--positions wants a whole number from 1 to" "$bin/tune-gen" --positions 99999999999999999999 --out x.bin
expect 2 "SEED wants a whole number" "$bin/tune-net" random -1 x.net
[ -e x.bin ] || [ -e x.net ] && fail "a refused command wrote a file"

# A net made float again: the file a trainer starts from; what is not a net is refused with the reason.
"$bin/tune-net" dequantize good.net good.float >/dev/null || fail "tune-net dequantize"
"$bin/tune-train" --features data.feat --out again.net --from good.float --epochs 0 --validation 0 2>/dev/null ||
  fail "tune-train from a dequantized net"
"$bin/tune-net" check again.net >/dev/null || fail "the net quantized again does not load"
expect 1 "not a net file" "$bin/tune-net" dequantize data.bin x.float
expect 1 "is the net itself" "$bin/tune-net" dequantize good.net good.net
cmp -s good.net net.keep || fail "tune-net dequantize overwrote its net"
[ -e x.float ] && fail "a refused net gave a float file"

# A float net widened to finer king buckets: only one of 9 buckets, in a build of more.
if "$bin/tune-net" check good.net | grep -q ': king9 '; then
  expect 1 "have 9 king buckets already" "$bin/tune-net" widen good.float wide.float
else
  expect 1 "is not a float net of 'king9 x" "$bin/tune-net" widen good.float wide.float
  cp good.float float.keep
  expect 1 "is the net itself" "$bin/tune-net" widen good.float good.float
  cmp -s good.float float.keep || fail "tune-net widen overwrote its net"
fi
[ -e wide.float ] && fail "a refused float net was widened"

# Games played elsewhere, searched again: a line that is no game is said and skipped.
start="lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"
printf '%s\n' "gote 2 $start moves 7g7f 3c3d 2g2f 4c4d 2f2e 2b3c" "sente 0 $start moves 7g7f 7g7f" > games.txt
expect 0 "games.txt:2: move 2 '7g7f' is not legal there; skipped" "$bin/tune-gen" --games games.txt --nodes 300 --out given.bin
[ "$(stat -c %s given.bin)" -gt 16 ] || fail "tune-gen --games kept no position"

# Nothing to train on.
: > empty.feat
expect 1 "holds no positions" "$bin/tune-train" --features empty.feat --out n.net --epochs 1
[ -e n.net ] && fail "an empty features file gave a net"

# The scripts ask for a value they are not given and show their usage.
expect 2 "--games needs a value" "$root/scripts/tune" --games
expect 2 "--positions needs a value" "$root/scripts/train-net" x --positions
expect 2 "scripts/train-net NAME [--positions N]" "$root/scripts/train-net" x --positions
expect 2 "--epochs needs a value" "$root/scripts/next-generation" x --epochs
expect 2 "--start is default, scratch or a float net's file" "$root/scripts/next-generation" x --start nowhere
expect 2 "--peer-games is lost or all" "$root/scripts/next-generation" x --peer-games some
expect 2 "scripts/next-generation NAME [--net NET]" "$root/scripts/next-generation" x --bogus 1

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
