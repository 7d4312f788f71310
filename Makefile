# Quick start: `make demo` builds the Linux plug-in and renders the demo
# through it into demo/; `make test` builds all three binaries and runs every
# test.

BUILD   := $(CURDIR)/build
JOBS    := $(shell nproc)
CMAKE   := cmake -G Ninja -DCMAKE_BUILD_TYPE=Release
PLUGINS := $(BUILD)/linux/plugin/Vantorelle.so \
           $(BUILD)/win64/plugin/Vantorelle64.dll \
           $(BUILD)/win32/plugin/Vantorelle32.dll

export WINEPREFIX := $(BUILD)/wineprefix
export WINEDEBUG  := -all
# No Mono or Gecko in the test prefix: nothing here needs them.
export WINEDLLOVERRIDES := mscoree,mshtml=

.PHONY: all deps build demo test clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	$(CMAKE) -S . -B $(BUILD)/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build $(BUILD)/win64 -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build $(BUILD)/win32 -j $(JOBS)
	$(CMAKE) -S . -B $(BUILD)/linux -DVANTORELLE_WINE_TESTS=ON
	cmake --build $(BUILD)/linux -j $(JOBS)

demo: deps
	$(CMAKE) -S . -B $(BUILD)/linux -DVANTORELLE_WINE_TESTS=ON
	cmake --build $(BUILD)/linux -j $(JOBS) --target vantorelle-render
	$(BUILD)/linux/tools/render/vantorelle-render

test: build
	cd $(BUILD)/linux && ctest -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD)
