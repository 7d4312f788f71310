# Benchmarks (included by the top Makefile).
#   make bench        our Linux build against every installed peer plug-in,
#                     through the plug-in interface: 48 kHz, block 512, noise
#                     input, defaults, rounds alternating, ratios to ours
#   make bench-engine the engine alone (Google Benchmark)
#   make bench-peers  installs the peers' Debian packages

PEER_PLUGINS := /usr/lib/lxvst/DragonflyPlateReverb-vst.so \
                /usr/lib/lxvst/DragonflyRoomReverb-vst.so \
                /usr/lib/lxvst/DragonflyHallReverb-vst.so \
                /usr/lib/vst/MVerb-vst.so /usr/lib/vst/MaFreeverb-vst.so \
                /usr/lib/vst/MaGigaverb-vst.so /usr/lib/vst/ZamVerb-vst.so
BENCH_RATE   ?= 48000
BENCH_ROUNDS ?= 11

.PHONY: bench bench-engine bench-peers bench-build

bench-build:
	$(CMAKE) -S . -B $(BUILD)/linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle vst_bench_host engine_bench

bench: bench-build
	@lscpu | grep -m1 'Model name' || true
	$(BUILD)/linux/bench/vst_bench_host --rate $(BENCH_RATE) --block 512 --rounds $(BENCH_ROUNDS) \
	  $(BUILD)/linux/plugin/Vantorelle.so $(wildcard $(PEER_PLUGINS))

bench-engine: bench-build
	$(BUILD)/linux/bench/engine_bench --benchmark_counters_tabular=true

bench-peers:
	@if [ "$$(id -u)" -ne 0 ]; then s=sudo; fi; \
	  $$s apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$s apt-get install -y -q dpf-plugins-vst dragonfly-reverb-vst zam-plugins
