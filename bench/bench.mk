# Benchmarks (included by the top Makefile).
#   make bench        our Linux build through the plug-in interface, the way a
#                     DAW calls it: 48 kHz, block 512, noise input, defaults.
#                     BENCH_PLUGINS="a.so b.so" adds other Linux VST 2.4
#                     plug-ins to the same run, rounds alternating, with
#                     ratios to ours.
#   make bench-engine the engine alone (Google Benchmark)
#   make bench-peers  installs the reverbs users pick instead (Debian's
#                     Dragonfly, DPF and Zam plug-ins) and times them beside
#                     ours at 44.1, 48, 96 and 192 kHz in one run, rounds
#                     alternating; ours also at the most expensive settings
#                     and in double precision. BENCH_PEERS_ROUNDS,
#                     BENCH_PEERS_SECONDS; BENCH_PEERS_FLAGS=--markdown for
#                     the README's table.

BENCH_PLUGINS ?=
BENCH_RATE    ?= 48000
BENCH_ROUNDS  ?= 11

BENCH_PEERS_ROUNDS  ?= 15
BENCH_PEERS_SECONDS ?= 0.5
BENCH_PEERS_FLAGS   ?=

.PHONY: bench bench-engine bench-build bench-peers

bench-build:
	$(CMAKE) -S . -B $(BUILD)/linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle vst_bench_host engine_bench

bench: bench-build
	@lscpu | grep -m1 'Model name' || true
	$(BUILD)/linux/bench/vst_bench_host --rate $(BENCH_RATE) --block 512 --rounds $(BENCH_ROUNDS) \
	  $(BUILD)/linux/plugin/Vantorelle.so $(BENCH_PLUGINS)

bench-engine: bench-build
	$(BUILD)/linux/bench/engine_bench --benchmark_counters_tabular=true

bench-peers: bench-build
	bench/peers.sh $(BUILD)/linux/bench/vst_bench_host $(BUILD)/linux/plugin/Vantorelle.so \
	  --rounds $(BENCH_PEERS_ROUNDS) --seconds $(BENCH_PEERS_SECONDS) $(BENCH_PEERS_FLAGS)
