# Two entry points (see README): `make run` and `make test` (./make.sh installs make first where it
# is missing). Everything else is a building block.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
DEBUG_DIR := build/debug

.PHONY: setup ui build debug run test test-format test-cpp test-ui test-e2e test-wayland test-package package lint format tidy bench-core standin

setup:
	bash scripts/setup.sh

ui: setup
	cd ui && npm run build

build: ui
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

debug: ui
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DVEXTRAL_SANITIZE=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)

run: build
	$(RELEASE_DIR)/bin/vextral-desktop

test: debug
	$(MAKE) -k --no-print-directory test-format test-cpp test-ui test-e2e test-wayland test-package

# Tests of one area: make test-cpp AREA=files (a CTest name pattern).
test-cpp:
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) $(if $(AREA),-R '$(AREA)',)

# The page tests also drive the stand-in cloud services built by `make debug`.
test-ui:
	cd ui && npm run lint && VEXTRAL_REQUIRE_STANDIN=1 \
	  VEXTRAL_STANDIN_BIN=$(abspath $(DEBUG_DIR))/bin/vextral-standin npx vitest run $(AREA)

# The .deb of the release build: build/release/vextral-desktop_<version>_<arch>.deb.
package: build
	cd $(RELEASE_DIR) && cpack -G DEB

# The package made from the debug build (no second full build), checked as Debian and a user
# would meet it: control fields, file list, lintian, validators, and the end-to-end test of the
# command line against the unpacked host (packaging/check-package.sh).
test-package:
	cd $(DEBUG_DIR) && rm -f vextral-desktop_*.deb && cpack -G DEB
	packaging/check-package.sh $(DEBUG_DIR)/vextral-desktop_*.deb

# The C++ sources as the repository's .clang-format writes them (`make format` fixes them).
CPP_SOURCES = { git ls-files '*.cpp' '*.h' 2>/dev/null || \
  find src sidecar tools tests bench fuzz -name '*.cpp' -o -name '*.h'; }
test-format:
	$(CPP_SOURCES) | xargs clang-format --dry-run --Werror

lint: test-format
	cd ui && npm run lint

# The C++ sources through clang-format, the page code through Prettier (ui/.prettierrc.json).
format:
	$(CPP_SOURCES) | xargs clang-format -i
	cd ui && npm run format

# clang-tidy with the checks of .clang-tidy over the host, engine and tools, on the compile
# commands of the debug build (`make debug` first). Not part of `make test`: it takes several
# minutes per core for the whole tree.
tidy:
	run-clang-tidy -quiet -j $(JOBS) -p $(DEBUG_DIR) '$(CURDIR)/(src|sidecar|tools)/.*\.cpp$$'

# Micro-benchmarks of the host core (signing, data URLs).
bench-core: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target core_bench
	build/bench/bin/core_bench

# Stand-in cloud services on loopback (the development build configuration points at them), with
# one account: user demo@vextral.test, password $(STANDIN_PASSWORD).
STANDIN_PASSWORD ?= demo-password
standin: build
	@mkdir -p build/standin-data
	@[ -f build/standin-data/accounts.json ] || \
	  echo '$(STANDIN_PASSWORD)' | $(RELEASE_DIR)/bin/vextral-standin hash-password demo@vextral.test \
	  | python3 -c 'import json,sys; print(json.dumps({"accounts":[json.load(sys.stdin)]}))' \
	  > build/standin-data/accounts.json
	$(RELEASE_DIR)/bin/vextral-standin --accounts build/standin-data/accounts.json

# ---- image classifier (training only; needs tools/classifier/apt-packages.txt, not CI) ----
# Regenerates the pictures, trains, evaluates and exports ui/models/image-classifier/.
.PHONY: classifier
classifier:
	$(MAKE) -C tools/classifier

# ---- End-to-end tests of the desktop shell (e2e/README.md) ------------------------------------
# The real host with its embedded pages under Xvfb in a private D-Bus session, driven through
# WebKitWebDriver; bounded by E2E_TIMEOUT seconds (900 under make test: the sanitizer build is slower). Needs `make debug` first.
test-e2e:
	E2E_TIMEOUT=$${E2E_TIMEOUT:-900} e2e/run.sh $(DEBUG_DIR)/bin/vextral-desktop

# The end-to-end tests in a real Wayland session (headless sway, the desktop portals), run as an
# unprivileged user that the script creates when run as root (e2e/wayland/run.sh).
.PHONY: test-wayland
test-wayland:
	E2E_TIMEOUT=$${E2E_TIMEOUT:-600} e2e/wayland/run.sh $(DEBUG_DIR)/bin/vextral-desktop

# --capture to text on the clipboard in the headless Wayland session, against the engine alone on
# the same region (bench/wayland).
.PHONY: bench-wayland
bench-wayland: ui
	cmake -S . -B build/bench-shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench-shell -j $(JOBS) --target vextral-desktop ocr
	bench/wayland/run.sh build/bench-shell/bin/vextral-desktop 7

# --capture to text on the X clipboard, stage by stage, against the engine alone on the same
# pictures; the application's memory visible, hidden and after its engines went idle (bench/capture).
.PHONY: bench-capture
bench-capture: ui
	cmake -S . -B build/bench-shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench-shell -j $(JOBS) --target vextral-desktop ocr clipboard_watch
	bench/capture/run.sh build/bench-shell/bin

# Start time and memory of the desktop shell against a bare WebKitGTK window (bench/shell/run.mjs).
.PHONY: bench-shell
bench-shell: ui
	cmake -S . -B build/bench-shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench-shell -j $(JOBS) --target vextral-desktop bare_webview
	dbus-run-session -- xvfb-run -a node bench/shell/run.mjs build/bench-shell/bin/vextral-desktop build/bench-shell/bin/bare_webview

# One classification of the quick window's image classifier inside the real webview, against the
# same page module in node on TensorFlow.js's CPU backend (bench/quick).
# The quick window's QR code and barcode reader against Debian's zxing-cpp reader, on generated and
# photographed-looking codes (needs zint, python3-qrcode, zxing-cpp-tools).
.PHONY: bench-codes
bench-codes: setup
	bench/codes/run.sh

.PHONY: bench-quick
bench-quick: ui
	cmake -S . -B build/bench-shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench-shell -j $(JOBS) --target vextral-desktop
	bench/quick/run.sh build/bench-shell/bin/vextral-desktop 7

# The text page in the real main window: a 20-page PDF recognised offline against the engine alone on
# the same pages, and the web process's memory with fifty 12-megapixel photos (bench/text).
.PHONY: bench-text
bench-text: ui
	cmake -S . -B build/bench-shell -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXTRAL_BUILD_TESTS=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench-shell -j $(JOBS) --target vextral-desktop ocr
	bench/text/run.sh build/bench-shell/bin/vextral-desktop

# The engine against the tesseract command-line program on generated pictures (bench/engine),
# and its network path against its Tesseract path.
.PHONY: bench-engine
bench-engine: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_TESTS=OFF
	cmake --build build/bench --target ocr -j $(JOBS)
	/usr/bin/python3 bench/engine/run.py build/bench/bin/ocr
	/usr/bin/python3 bench/engine/networks.py build/bench/bin/ocr --runs 5

# The engine's --table reading of generated table pictures against their drawn grids, timed
# against plain text recognition of the same pictures (bench/table).
.PHONY: bench-table
bench-table: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_TESTS=OFF
	cmake --build build/bench --target ocr -j $(JOBS)
	/usr/bin/python3 bench/table/run.py build/bench/bin/ocr

# The upload service under hostile clients: memory and a well-behaved client's latency under each
# probe, against the same client without probe (bench/attacks/run.py).
.PHONY: bench-attacks
bench-attacks: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target http_bench_server
	/usr/bin/python3 bench/attacks/run.py build/bench

# The upload service under load with wrk (bench/http/README.md).
.PHONY: bench-http fuzz
bench-http: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEXTRAL_BUILD_SHELL=OFF -DVEXTRAL_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target http_bench_server standin_ocr ocr
	bench/http/run.sh build/bench 10

# libFuzzer targets built with clang, run for a bounded time each.
fuzz: setup
	sh fuzz/build.sh 60
