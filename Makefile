# Quick start: `make demo` builds the Linux plug-in and renders the demo
# through it into demo/; `make test` builds every tree (Windows x64 and x86,
# Linux x86-64 and ARM64, the sanitizer builds, the web) and runs every test.

BUILD   := $(CURDIR)/build
JOBS    := $(shell nproc)
CMAKE   := cmake -G Ninja -DCMAKE_BUILD_TYPE=Release

export WINEPREFIX := $(BUILD)/wineprefix
export WINEDEBUG  := -all
# No Mono or Gecko in the test prefix: nothing here needs them.
export WINEDLLOVERRIDES := mscoree,mshtml=

.PHONY: all deps build demo test clean sanitizers fuzz soak stability-report denormal-report dist

all: build

deps:
	@scripts/install-deps.sh

build: deps
	$(CMAKE) -S . -B $(BUILD)/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build $(BUILD)/win64 -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build $(BUILD)/win32 -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/linux -DVANTORELLE_WINE_TESTS=ON \
	  -DVANTORELLE_ASAN_DIR=$(BUILD)/asan -DVANTORELLE_FUZZ_DIR=$(BUILD)/fuzz \
	  -DVANTORELLE_TSAN_DIR=$(BUILD)/tsan -DVANTORELLE_WEB_TESTS=ON
	cmake --build $(BUILD)/linux -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DVANTORELLE_EXCHANGE_TESTS=ON
	cmake --build $(BUILD)/aarch64 -j $(JOBS)

demo: deps
	$(CMAKE) -S . -B $(BUILD)/linux -DVANTORELLE_WINE_TESTS=ON
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle-render
	$(BUILD)/linux/tools/render/vantorelle-render

test: build sanitizers web
	cd $(BUILD)/linux && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD)/aarch64 && ctest -j $(JOBS) --output-on-failure

# Robustness (see README, "Behaviour with bad input" and "Real-time safety").
# build/asan: the Linux build and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer; build/fuzz: the libFuzzer binaries (clang);
# build/tsan: the plug-ins with editors and their test hosts under
# ThreadSanitizer, for the editor tests that process while they open and
# close. All run inside `make test`'s ctest.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
TSANITIZE := -fsanitize=thread -fno-omit-frame-pointer
TSAN_TARGETS := vst3host vantorelle_vst3 claphost vantorelle_clap lv2host lv2-bundle
FUZZ_SANITIZE := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := dispatcher chunk process
FUZZ_TARGETS += clap_state clap_events
FUZZ_TARGETS += lv2 preset_file vst3

sanitizers: deps
	$(CMAKE) -S . -B $(BUILD)/asan -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(BUILD)/asan -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DVANTORELLE_LIBFUZZER=ON \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_SANITIZE)"
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	$(CMAKE) -S . -B $(BUILD)/tsan -DCMAKE_CXX_FLAGS="$(TSANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(TSANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(TSANITIZE)"
	cmake --build $(BUILD)/tsan -j $(JOBS) --target $(TSAN_TARGETS)

# Each fuzzer for FUZZ_SECONDS, all at once; findings land in
# build/fuzz/found/<target>; copy any crash into fuzz/corpus/<target>.
fuzz: sanitizers
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)/fuzz/found/$$t; \
	  $(BUILD)/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -artifact_prefix=$(BUILD)/fuzz/found/$$t/ $(BUILD)/fuzz/found/$$t fuzz/corpus/$$t \
	    > $(BUILD)/fuzz/found/$$t.log 2>&1 & \
	  pids="$$pids $$!"; \
	done; status=0; for p in $$pids; do wait $$p || status=1; done; \
	tail -n 3 $(BUILD)/fuzz/found/*.log; exit $$status

soak: build
	$(BUILD)/linux/testing/hardening/soak 60 192000

stability-report: build
	$(BUILD)/linux/testing/hardening/stability_report 600 60 10

denormal-report: build
	$(BUILD)/linux/testing/hardening/denormal_report 2 600

# The web build (see README, "In the browser"): the WebAssembly engine, the
# WAM 2.0 plug-in and the try-it site, finished in build/web/site; web-serve
# serves that folder on 127.0.0.1:$(WEB_PORT) for a browser on this machine.
# bench-web times the engine in WebAssembly (node, Chromium) beside the
# native SSE2 path in one run.
WEB_PORT ?= 8000
.PHONY: web web-serve bench-web

web: deps
	$(CMAKE) -S . -B $(BUILD)/web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
	cmake --build $(BUILD)/web -j $(JOBS)

web-serve: web
	node formats/web/tools/serve.mjs $(BUILD)/web/site $(WEB_PORT)

bench-web: web
	$(CMAKE) -S . -B $(BUILD)/linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target web-bench-native
	node bench/web/bench.mjs --native $(BUILD)/linux/bench/web/web-bench-native \
	  --site $(BUILD)/web/site --npm $(BUILD)/web/npm

clean:
	rm -rf $(BUILD)

# Release archives (README, "Installing"): everything built, then packed into
# dist/ as scripts/dist-contents lists it, with SHA256SUMS. The version in the
# archive names is the one in VERSION, as everywhere else.
DIST_TREES := linux=$(BUILD)/linux win64=$(BUILD)/win64 win32=$(BUILD)/win32 aarch64=$(BUILD)/aarch64 \
  web=$(BUILD)/web

dist: build web
	scripts/make-dist.sh $(CURDIR)/dist $(DIST_TREES)

include bench/bench.mk
