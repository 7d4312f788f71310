#!/usr/bin/env bash
# One scenario with macOS's rand answering in the whole process (the Mach-O
# loader's MACHO_LOADER_RAND=darwin): the seeds are those that macOS's C
# library gives after srand(SEED), not glibc's, and the output equals this
# build's engine run with them.
#   darwin_rand.sh HOST MODULE SCENARIO REPLAY OUT SEED
set -euo pipefail
host=$1 module=$2 scenario=$3 replay=$4 out=$5 seed=$6
[[ ${MACHO_LOADER_RAND:-} == darwin ]] || { echo "FAIL MACHO_LOADER_RAND is not darwin"; exit 2; }
"$host" run "$module" "$scenario" "$out" --seed "$seed" | tr -d '\r'
"$replay" "$scenario" "$out"

# macOS's rand: state = 16807 * state modulo 2^31 - 1 (Schrage's form, as its
# C library computes it); then the plug-ins' seed rule, 2^32 - r for the first
# r that gives at least 16386.
state=$seed
draw() {
  ((state == 0)) && state=123459876
  local x=$((16807 * (state % 127773) - 2836 * (state / 127773)))
  ((x < 0)) && x=$((x + 2147483647))
  state=$x
}
generator_seed() {
  seed_drawn=1
  while ((seed_drawn < 16386)); do
    draw
    seed_drawn=$(((state * 4294967295) & 0xFFFFFFFF))
  done
}
generator_seed
left=$seed_drawn
generator_seed
expected="$left $seed_drawn"
got=$(od -An -tu4 -j8 -N8 "$out" | xargs)
[[ $got == "$expected" ]] || { echo "FAIL seeds $got, macOS's rand gives $expected"; exit 1; }
echo "seeds $got, as macOS's rand gives them after srand($seed)"
