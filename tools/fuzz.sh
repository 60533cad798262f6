#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for a bounded time.
#   tools/fuzz.sh [seconds per target, default 60] [target names...]   all targets by default
#   tools/fuzz.sh --seeds     rewrites the seed inputs in tests/fuzz/corpus with our pack writer
# Each target keeps its corpus in build/fuzz-corpus/<target> (shared with tools/test.sh) and
# starts from the seeds in tests/fuzz/corpus/<target>. A finding stops the script with status 1
# and leaves the input in build/fuzz-findings/. JOBS sets the build's parallelism (default 3).
set -euo pipefail

cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-3}" >/dev/null

# A little-endian u32 as four bytes.
le32() {
    # shellcheck disable=SC2059
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}

make_seeds() {
    local src seeds=tests/fuzz/corpus vkpack=build/fuzz/tools/vkpack/vkpack
    src=$(mktemp -d)
    mkdir -p "$src/vkbin" "$src/bg" "$seeds/pack_index" "$seeds/pack_entry" "$seeds/compiler_block"
    printf 'config' >"$src/vkbin/vkcfg.vkb"
    # Bytes that do not compress, and text that does.
    LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 3000; i++) printf "%c", int(rand() * 256) }' >"$src/bg/a.png"
    for _ in $(seq 400); do printf 'repeated text\n'; done >"$src/bg/b.bmp"
    "$vkpack" pack --stored --repair "$src" "$seeds/pack_index/stored_repair.vkp"
    "$vkpack" pack --repair "$src" "$seeds/pack_index/zlib_repair.vkp"
    "$vkpack" pack "$src" "$seeds/pack_index/zlib.vkp"
    # The entry target loads the first record only: one file per pack of each kind, and the three
    # kinds together, in every mode; small, so that mutations reach every field.
    rm -f "$seeds/pack_entry/"*.vkp
    local kind mode one
    for kind in noise text empty mixed; do
        one=$(mktemp -d)
        mkdir -p "$one/bg"
        case $kind in
            noise) head -c 2500 "$src/bg/a.png" >"$one/bg/a.png" ;;
            text) head -c 3000 "$src/bg/b.bmp" >"$one/bg/a.png" ;;
            empty) : >"$one/bg/a.png" ;;
            mixed)
                mkdir -p "$one/vkbin"
                printf 'config' >"$one/vkbin/vkcfg.vkb"
                head -c 300 "$src/bg/a.png" >"$one/bg/a.png"
                head -c 700 "$src/bg/b.bmp" >"$one/bg/b.bmp"
                ;;
        esac
        for mode in stored stored_repair zlib zlib_repair; do
            local flags=()
            [[ $mode == stored* ]] && flags+=(--stored)
            [[ $mode == *repair ]] && flags+=(--repair)
            "$vkpack" pack "${flags[@]}" "$one" "$seeds/pack_entry/${kind}_$mode.vkp"
        done
        rm -rf "$one"
    done

    # The handshake (ready, ack, result 1, two files, the block's size, version 453, folder)
    # and a block of two records.
    local block="$src/block.bin" size
    { le32 16; printf 'vkbin\\vkcfg.vkb\0'; le32 3; printf 'cfg'; le32 9; printf 'bg\\a.png\0'; le32 4; printf 'PNG!'; } >"$block"
    size=$(stat -c %s "$block")
    {
        le32 1; le32 1; le32 0; printf '\x01\0\0\0'; le32 2; le32 "$size"
        head -c 104 /dev/zero; le32 453; printf 'c:\\project\\demo'
        head -c $((380 - 15)) /dev/zero
        cat "$block"
    } >"$seeds/compiler_block/two_files.bin"
    # Frame archives: two small frames of different sizes with alpha planes (alpha modes 1 and
    # 2), and the frames alone.
    local vkframes=build/fuzz/tools/vkframes/vkframes fa="$seeds/frame_archive"
    mkdir -p "$fa"
    rm -f "$fa/"*.vfa
    samples() { LC_ALL=C awk -v n="$1" -v s="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + (i * s) % 255 }'; }
    { printf 'P6 16 8 255\n'; samples 384 7; } >"$src/f0.ppm"
    { printf 'P6 8 16 255\n'; samples 384 13; } >"$src/f1.ppm"
    { printf 'P5 16 8 255\n'; samples 128 3; } >"$src/a0.pgm"
    { printf 'P5 8 16 255\n'; samples 128 5; } >"$src/a1.pgm"
    "$vkframes" --alpha-mode 1 --quality 50 "$fa/alpha.vfa" "$src/f0.ppm:$src/a0.pgm" "$src/f1.ppm:$src/a1.pgm"
    "$vkframes" --alpha-mode 2 --quality 50 --extra 1 2 3 "$fa/alpha_mode2.vfa" "$src/f1.ppm:$src/a1.pgm"
    "$vkframes" --quality 50 "$fa/frames.vfa" "$src/f0.ppm" "$src/f1.ppm"
    rm -rf "$src"
}

if [ "${1:-}" = "--seeds" ]; then
    make_seeds
    exit 0
fi

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in tests/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# The build stops on the first report of either sanitizer; these say so again for anything
# built without it, and print where a report came from.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

findings=build/fuzz-findings
# The libraries' own test images (unpacked by tools/setup.sh) seed the picture decoders.
deps="${VK_DEPS_ROOT:-$HOME/.cache/velkor-deps}/src"
mkdir -p "$findings"
status=0
for t in "${targets[@]}"; do
    corpus=build/fuzz-corpus/$t
    mkdir -p "$corpus"
    seeds=()
    [ -d "tests/fuzz/corpus/$t" ] && seeds=("tests/fuzz/corpus/$t")
    case $t in
    png_decode) for d in "$deps"/libpng*/contrib/pngsuite "$deps"/libpng*/contrib/testpngs; do [ -d "$d" ] && seeds+=("$d"); done ;;
    jpeg_decode | bmp_decode) for d in "$deps"/libjpeg-turbo*/testimages; do [ -d "$d" ] && seeds+=("$d"); done ;;
    esac
    echo "== fuzz_$t for ${seconds}s"
    if ! "build/fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus" "${seeds[@]}" >"build/fuzz-$t.log" 2>&1; then
        echo "fuzz_$t found a fault: see build/fuzz-$t.log and $findings/"
        tail -40 "build/fuzz-$t.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|DONE' "build/fuzz-$t.log" | tail -2
    fi
done
exit $status
