#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and,
# given a number of seconds, runs each for that long, one after the other, on a copy of its seed
# corpus:
#   fuzz/build.sh [SECONDS] [TARGET...]     (from the repository root; output in build/fuzz/)
# Inputs may be up to 1 MiB, so that faults that only large inputs reach can show.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
# A configure-only CMake run writes the generated headers (build_config.h) the sources include.
cmake -S "$root" -B "$out/cmake" -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_ENGINE=OFF \
  -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_TOOLS=OFF -DVEXTRAL_BUILD_BENCH=OFF >/dev/null
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
flags="$flags -I$root/src -I$out/cmake/generated"
src="$root/src"
text="$src/utils/text.cpp"
files="$src/utils/files/files.cpp $src/utils/files/base64.cpp $src/utils/files/media_type.cpp $src/utils/files/paths.cpp $src/utils/files/atomic_file.cpp"
paragraph="$src/utils/paragraph/paragraph.cpp $src/utils/paragraph/language.cpp $src/utils/paragraph/unicode_regex.cpp"
server="$(ls "$src"/utils/server/*.cpp) $src/utils/engine/engine_runner.cpp $src/utils/worker_pool.cpp $src/utils/events/listeners.cpp"
updater="$src/utils/facilities/updater.cpp $src/utils/facilities/minisign.cpp $src/utils/facilities/http_fetch.cpp $src/utils/bridge/args.cpp"
libs="-lspdlog -lfmt -lcrypto -lpthread"

build() {
  name=$1
  shift
  clang++ $flags -o "$out/${name}_fuzzer" "$root/fuzz/${name}_fuzzer.cpp" "$@"
}
build paragraph $paragraph $text -lcld2 -lpcre2-8
build upload_form $server $files $paragraph $text $(pkg-config --cflags --libs libmicrohttpd) \
  -lcld2 -lpcre2-8 $libs
build updater $updater $files $text -lsodium -lcurl $libs
build codec $files $text $libs
build engine_image -I"$root/sidecar/src" "$root/sidecar/src/data_url.cpp" "$root/sidecar/src/image.cpp" \
  $text $src/utils/files/base64.cpp \
  $(pkg-config --cflags --libs lept) -lcrypto

seconds=${1:-}
[ -n "$seconds" ] || exit 0
shift
targets=${*:-paragraph upload_form updater codec engine_image}
for target in $targets; do
  corpus="$out/corpus_$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
  "$out/${target}_fuzzer" -max_total_time="$seconds" -max_len=1048576 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$out/${target}_" "$corpus"
done
