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
#   make bench-dlls   both Windows DLLs through the Windows build of the same
#                     host under wine (wall time), at the same rates; ours at
#                     the defaults and the most expensive settings, each in
#                     single and double precision.
#   make bench-editor the editor's repaints at scales 1 and 2 and its decay
#                     picture's measurement (none of it on the audio path).

BENCH_PLUGINS ?=
BENCH_RATE    ?= 48000
BENCH_ROUNDS  ?= 11

BENCH_PEERS_ROUNDS  ?= 15
BENCH_PEERS_SECONDS ?= 0.5
BENCH_PEERS_FLAGS   ?=

.PHONY: bench bench-engine bench-build bench-peers bench-dlls bench-editor

bench-build:
	cmake --preset linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle vst_bench_host engine_bench

bench: bench-build
	@lscpu | grep -m1 'Model name' || true
	$(BUILD)/linux/bench/vst_bench_host --rate $(BENCH_RATE) --block 512 --rounds $(BENCH_ROUNDS) \
	  $(BUILD)/linux/formats/vst2/Vantorelle.so $(BENCH_PLUGINS)

bench-engine: bench-build
	$(BUILD)/linux/bench/engine_bench --benchmark_counters_tabular=true

bench-peers: bench-build
	bench/peers.sh $(BUILD)/linux/bench/vst_bench_host $(BUILD)/linux/formats/vst2/Vantorelle.so \
	  --rounds $(BENCH_PEERS_ROUNDS) --seconds $(BENCH_PEERS_SECONDS) $(BENCH_PEERS_FLAGS)

EXPENSIVE_SETS := --set 6=1 --set 1=1 --set 2=0 --set 3=0

bench-dlls: deps
	cmake --preset win64
	cmake --build $(BUILD)/win64 -j $(JOBS) --target vantorelle vst_bench_host
	cmake --preset win32
	cmake --build $(BUILD)/win32 -j $(JOBS) --target vantorelle vst_bench_host
	@test -d $(WINEPREFIX) || (wineboot -i && wineserver -w)
	for w in 64 32; do \
	  wine $(BUILD)/win$$w/bench/vst_bench_host.exe --rates 44100,48000,96000,192000 --block 512 \
	    --rounds $(BENCH_PEERS_ROUNDS) --seconds $(BENCH_PEERS_SECONDS) $(BENCH_PEERS_FLAGS) \
	    --label "Vantorelle$$w.dll" $(BUILD)/win$$w/formats/vst2/Vantorelle$$w.dll \
	    --label "Vantorelle$$w.dll, most expensive" $(EXPENSIVE_SETS) $(BUILD)/win$$w/formats/vst2/Vantorelle$$w.dll \
	    --label "Vantorelle$$w.dll, double" --double $(BUILD)/win$$w/formats/vst2/Vantorelle$$w.dll \
	    --label "Vantorelle$$w.dll, most expensive, double" --double $(EXPENSIVE_SETS) \
	      $(BUILD)/win$$w/formats/vst2/Vantorelle$$w.dll || exit 1; \
	done

bench-editor: deps
	cmake --preset linux
	cmake --build $(BUILD)/linux -j $(JOBS) --target editor_bench
	$(BUILD)/linux/bench/editor_bench
