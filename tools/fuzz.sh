#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for a bounded time.
#   tools/fuzz.sh [seconds per target, default 60] [target names...]
# The corpus of each target is kept in build/fuzz/corpus/<target> and grows from run to run;
# seeds made with our own pack writer start it. A finding stops the script with status 1 and
# leaves the input in build/fuzz/findings/. JOBS sets the build's parallelism (default 3).
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-3}" >/dev/null

bin=build/fuzz/tests/fuzz
work=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$work" "$findings"

# A little-endian u32 as four bytes.
le32() {
    # shellcheck disable=SC2059
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}

make_seeds() {
    local seeds=$work/seeds src=$work/seeds/src
    rm -rf "$seeds"
    mkdir -p "$src/vkbin" "$src/bg" "$seeds/pack" "$seeds/compiler_block"
    printf 'config' >"$src/vkbin/vkcfg.vkb"
    # Bytes that do not compress, and text that does.
    LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 3000; i++) printf "%c", int(rand() * 256) }' >"$src/bg/a.png"
    for i in $(seq 400); do printf 'repeated text\n'; done >"$src/bg/b.bmp"
    local vkpack=build/fuzz/tools/vkpack/vkpack
    "$vkpack" pack --stored --repair "$src" "$seeds/pack/stored_repair.vkp"
    "$vkpack" pack --repair "$src" "$seeds/pack/zlib_repair.vkp"
    "$vkpack" pack "$src" "$seeds/pack/zlib.vkp"
    "$vkpack" pack --stored "$src" "$seeds/pack/stored.vkp"

    # The handshake (ready, ack, result 1, two files, the block's size, version 453, folder)
    # and a block of two records.
    local block=$seeds/block.bin
    { le32 16; printf 'vkbin\\vkcfg.vkb\0'; le32 3; printf 'cfg'; le32 10; printf 'bg\\a.png\0'; le32 4; printf 'PNG!'; } >"$block"
    local size
    size=$(stat -c %s "$block")
    {
        le32 1; le32 1; le32 0; printf '\x01\0\0\0'; le32 2; le32 "$size"
        head -c 104 /dev/zero; le32 453; printf 'c:\\project\\demo'
        head -c $((380 - 15)) /dev/zero
        cat "$block"
    } >"$seeds/compiler_block/two_files.bin"
}

make_seeds

declare -A seedsOf=([pack_index]=pack [pack_entry]=pack [compiler_block]=compiler_block)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pack_index pack_entry compiler_block)

status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    echo "== fuzz_$t for ${seconds}s"
    if ! "$bin/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/$t-" "$work/$t" "$work/seeds/${seedsOf[$t]}" \
        >"$work/$t.log" 2>&1; then
        echo "fuzz_$t found a fault: see $work/$t.log and $findings/"
        tail -40 "$work/$t.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|cov:' "$work/$t.log" | tail -2
    fi
done
exit $status
