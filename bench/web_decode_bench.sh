#!/usr/bin/env bash
# The decoders' benchmark (fli_decode_bench) natively and as WebAssembly under node, on one
# corpus: the demo and the animations write_bench_corpus writes. Prints each file's
# median ns a frame both ways and their ratio.
# Run from the repository after scripts/web --build-only: bench/web_decode_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build build -j"$(nproc)" --target fli_decode_bench make_demo write_bench_corpus >/dev/null
cmake --build build-web -j"$(nproc)" --target fli_decode_bench >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build/make_demo "$corpus/demo.fli"
build/bench/write_bench_corpus "$corpus"
build/bench/fli_decode_bench "$corpus"/*.fli >"$corpus/native"
# The optimizing compiler from the start: a page playing for more than a moment runs its decoders
# as that compiles them, and a run of this benchmark is too short for V8 to tier up within it.
node --no-liftoff build-web/fli_decode_bench.js "$corpus"/*.fli >"$corpus/wasm"
paste -d ' ' "$corpus/native" "$corpus/wasm" | awk '{
    split($2, frames, "="); split($3, native, "="); split($6, wasm, "=");
    n = split($1, path, "/");
    printf "%s frames=%s native_ns_per_frame=%s wasm_ns_per_frame=%s wasm_over_native=%.2f\n",
           path[n], frames[2], native[2], wasm[2], wasm[2] / native[2] }'
