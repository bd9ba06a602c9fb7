# The two commands: `make run` and `make test`. Both install what is missing
# (Debian, apt-get), configure and build first.
.PHONY: all setup build run sim test test-tsan test-asan bench cpu screenshot package firmware windows-sim clean

PRESET ?= default
BUILD := build/$(PRESET)

# Let ccache share objects between clones of the project (CI builds a fresh
# clone in another folder).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

all: build

setup:
	@bash scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@if [ -x ./$(BUILD)/app/corvelan-rc ]; then ./$(BUILD)/app/corvelan-rc; else ./$(BUILD)/tools/corvelan-sim; fi

sim: build
	@./$(BUILD)/tools/corvelan-sim

test: build
	@ctest --preset $(PRESET)

test-tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

bench: build
	@bash scripts/bench.sh $(BUILD)

# CPU of the running window under Xvfb, in alternation with the QPainter
# prototype of PERF_DIR (built here when its source is there); worth reading
# on an idle machine only.
PERF_DIR ?= $(CURDIR)/../shared/perf
cpu: build
	@if [ -f "$(PERF_DIR)/qt_app_cpu.cpp" ]; then \
	  mkdir -p $(BUILD)/perf && \
	  g++ -O2 -std=c++20 -fPIC $$(pkg-config --cflags Qt6Widgets) "$(PERF_DIR)/qt_app_cpu.cpp" \
	    -o $(BUILD)/perf/qt_app_cpu $$(pkg-config --libs Qt6Widgets) -lpthread && \
	  bash bench/window_cpu.sh $(BUILD) $(BUILD)/perf/qt_app_cpu; \
	else \
	  echo "cpu: no prototype in $(PERF_DIR); the window alone"; \
	  bash bench/window_cpu.sh $(BUILD); \
	fi

screenshot: build
	@bash scripts/screenshot.sh $(BUILD) docs/screenshot.png

# The Debian package, from its own Release build (build/package), so the
# default build stays as it is.
package: setup
	@cmake --preset package >/dev/null
	@cmake --build --preset package
	@cpack --preset package

# The board's firmware (avr-gcc, avr-libc): build/firmware/corvelan-placa.hex
# for avrdude, and the .elf the emulated board runs.
firmware: setup
	@mkdir -p build/firmware
	@$(MAKE) --no-print-directory -C firmware OUT=$(CURDIR)/build/firmware

# The Qt-free units and corvelan-sim.exe for Windows (MinGW-w64, in
# build/windows), their tests under Wine, and the .exe's output held byte for
# byte to the Linux build's on every example, mode and refusal and on
# WINDOWS_SAME_COUNT random command lines (scripts/same_output.py); a line
# whose numbers differ by at most 4 units in the last place (the frequency
# analysis's sin, cos and hypot, rounded otherwise by MinGW) is listed, not
# failed.
WINDOWS_SAME_COUNT ?= 40
# Wine's own folder for this build, made once before the tests.
WINE_ENV := WINEPREFIX=$(CURDIR)/build/windows/wine WINEDEBUG=-all
windows-sim:
	@bash scripts/setup.sh windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows
	@mkdir -p build/windows/wine
	@$(WINE_ENV) wine wineboot --init >/dev/null 2>&1 || true
	@$(WINE_ENV) ctest --preset windows
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target corvelan-sim
	@$(WINE_ENV) python3 scripts/same_output.py --ulps 4 $(CURDIR)/build/default/tools/corvelan-sim \
		$(CURDIR)/build/windows/tools/corvelan-sim.exe $(WINDOWS_SAME_COUNT)

clean:
	rm -rf build
