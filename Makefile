# Quick start: `make demo` builds the Linux plug-in and renders the demo
# through it into demo/; `make test` builds every tree (Windows x64 and x86,
# Linux x86-64, ARM64, 32-bit ARM and RISC-V 64, macOS, the sanitizer
# builds, the web) and runs every test; `make deb` makes the Debian packages.

# Each tree's settings are a configure preset of CMakePresets.json, which
# also configures one tree by hand: `cmake --preset linux` makes build/linux.
BUILD   := $(CURDIR)/build
JOBS    := $(shell nproc)

export WINEPREFIX := $(BUILD)/wineprefix
export WINEDEBUG  := -all
# No Mono or Gecko in the test prefix: nothing here needs them.
export WINEDLLOVERRIDES := mscoree,mshtml=

.PHONY: all deps build macos demo test clean sanitizers fuzz soak stability-report denormal-report dist deb

all: build

deps:
	@scripts/install-deps.sh

build: deps macos
	cmake --preset win64
	cmake --build $(BUILD)/win64 -j $(JOBS)
	cmake --preset win32
	cmake --build $(BUILD)/win32 -j $(JOBS)
	cmake --preset linux
	cmake --build $(BUILD)/linux -j $(JOBS)
	cmake --preset aarch64
	cmake --build $(BUILD)/aarch64 -j $(JOBS)
	cmake --preset armhf
	cmake --build $(BUILD)/armhf -j $(JOBS)
	cmake --preset riscv64
	cmake --build $(BUILD)/riscv64 -j $(JOBS)

# The macOS bundles (see docs/macos.md): one tree per slice, Intel (10.13)
# and Apple Silicon (11.0), joined into universal bundles in build/macos.
macos: deps
	cmake --preset macos-x86_64
	cmake --build $(BUILD)/macos/x86_64 -j $(JOBS)
	cmake --preset macos-arm64
	cmake --build $(BUILD)/macos/arm64 -j $(JOBS)
	cmake -DX86_64=$(BUILD)/macos/x86_64 -DARM64=$(BUILD)/macos/arm64 -DOUT=$(BUILD)/macos \
	  -P cmake/macos/universal.cmake

demo: deps
	cmake --preset linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle-render
	$(BUILD)/linux/tools/render/vantorelle-render

test: build sanitizers web
	cd $(BUILD)/linux && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD)/aarch64 && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD)/armhf && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD)/riscv64 && ctest -j $(JOBS) --output-on-failure

# Robustness (see README, "Behaviour with bad input" and "Real-time safety").
# build/asan: the Linux build and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer; build/fuzz: the libFuzzer binaries (clang);
# build/tsan: the plug-ins with editors and their test hosts under
# ThreadSanitizer, for the editor tests that process while they open and
# close. All run inside `make test`'s ctest; their flags are in
# CMakePresets.json.
TSAN_TARGETS := vst3host vantorelle_vst3 claphost vantorelle_clap lv2host lv2-bundle
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := dispatcher chunk process
FUZZ_TARGETS += clap_state clap_events
FUZZ_TARGETS += lv2 preset_file vst3

sanitizers: deps
	cmake --preset asan
	cmake --build $(BUILD)/asan -j $(JOBS)
	cmake --preset fuzz
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	cmake --preset tsan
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
	cmake --preset web
	cmake --build $(BUILD)/web -j $(JOBS)

web-serve: web
	node formats/web/tools/serve.mjs $(BUILD)/web/site $(WEB_PORT)

bench-web: web
	cmake --preset linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target web-bench-native
	node bench/web/bench.mjs --native $(BUILD)/linux/bench/web/web-bench-native \
	  --site $(BUILD)/web/site --npm $(BUILD)/web/npm

clean:
	rm -rf $(BUILD)

# Release archives (README, "Installing"): everything built, then packed into
# dist/ as scripts/dist-contents lists it, with SHA256SUMS. The version in the
# archive names is the one in VERSION, as everywhere else.
DIST_TREES := linux=$(BUILD)/linux win64=$(BUILD)/win64 win32=$(BUILD)/win32 aarch64=$(BUILD)/aarch64 \
  armhf=$(BUILD)/armhf riscv64=$(BUILD)/riscv64 web=$(BUILD)/web macos=$(BUILD)/macos
# The Debian packages (README, "Installing"): one per Linux architecture,
# from its tree, in dist/ beside the archives and listed in the same
# SHA256SUMS.
DEB_TREES := presets=$(BUILD)/linux amd64=$(BUILD)/linux arm64=$(BUILD)/aarch64 \
  armhf=$(BUILD)/armhf riscv64=$(BUILD)/riscv64

dist: build web
	scripts/make-dist.sh $(CURDIR)/dist $(DIST_TREES)
	scripts/make-deb.sh $(CURDIR)/dist $(DEB_TREES)

deb: build
	scripts/make-deb.sh $(CURDIR)/dist $(DEB_TREES)

include bench/bench.mk
