#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and,
# given a number of seconds, runs each for that long on a copy of its seed corpus:
#   fuzz/build.sh [SECONDS]         (from the repository root; output in build/fuzz/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
# A configure-only CMake run writes the generated headers (build_config.h) the sources include.
cmake -S "$root" -B "$out/cmake" -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_ENGINE=OFF \
  -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_TOOLS=OFF -DVEXTRAL_BUILD_BENCH=OFF >/dev/null
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
flags="$flags -I$root/src -I$out/cmake/generated"
httplib=$(pkg-config --cflags --libs cpp-httplib)
core="$root/src/utils/text.cpp"
paragraph="$root/src/utils/paragraph/paragraph.cpp $root/src/utils/paragraph/language.cpp $root/src/utils/paragraph/unicode_regex.cpp"
server="$root/src/utils/server/upload_form.cpp $root/src/utils/server/upload_routes.cpp $root/src/utils/files/files.cpp $root/src/utils/files/base64.cpp $root/src/utils/files/media_type.cpp $root/src/utils/files/paths.cpp"

clang++ $flags -o "$out/paragraph_fuzzer" "$root/fuzz/paragraph_fuzzer.cpp" $paragraph $core \
  -lcld2 -lpcre2-8
clang++ $flags -o "$out/upload_form_fuzzer" "$root/fuzz/upload_form_fuzzer.cpp" $server $paragraph \
  $core $httplib -lcld2 -lpcre2-8 -lspdlog -lfmt -lcrypto -lpthread

seconds=${1:-}
[ -n "$seconds" ] || exit 0
for target in paragraph upload_form; do
  corpus="$out/corpus_$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
  "$out/${target}_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="$out/${target}_" "$corpus"
done
