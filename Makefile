# Set-up, build and test entry points. Everything a fresh Debian machine
# lacks is installed here: `make run` installs what the viewer needs, `make
# test` that and the tools of the tests.

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Building and running the viewer and its tools.
RUN_PACKAGES := g++ cmake make pkg-config freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri \
                liblua5.1-0-dev libfltk1.3-dev libxrandr-dev libxinerama-dev x11-utils \
                inotify-tools
# The tests and benchmarks, and the programs they drive; Slurm and munge for
# the one-node cluster the tests start themselves (tests/support/slurm-cluster.sh).
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-xserver-utils \
                 imagemagick gnuplot-nox clang libclang-rt-14-dev valgrind \
                 slurmctld slurmd slurm-client munge
# Experiments (tools/experiment.sh): the planner's Lua, GNU parallel and the
# transfers to other machines.
EXPERIMENT_PACKAGES := parallel lua5.1 rsync
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES) $(EXPERIMENT_PACKAGES)

.PHONY: all setup configure build run test sanitize bench fuzz soak screenshot package clean

all: build

setup:
	@$(BEFORE_SETUP)
	@tools/install-packages.sh $(PACKAGES)

configure: setup
	@cmake -S . -B $(BUILD) -DTENDWELL_WERROR=$(if $(CI),ON,OFF) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The viewer alone, and only what it runs; without a display it stops before
# installing or building. WORLD=path/to/world.lua opens that world instead of
# Data/Scripts/AgentWorld.lua, with the contract check beside it
# (tools/run-world.sh); a relative path is looked for where make was typed,
# then here. WATCH=1 restarts the viewer on every save. WORLD, WATCH and that
# folder reach the recipe through the environment, never pasted into its
# text, so no quote, space or $(...) in a path becomes part of a command.
# Ctrl-C is how a run ends: make stops by it without an error line.
override WORLD := $(value WORLD)
override WATCH := $(value WATCH)
export WORLD WATCH BUILD
# Variables given on the command line also travel in MAKEFLAGS to every make
# started below, CMake's own among them, where a $(shell ...) in a WORLD
# would run; they reach the recipes through the environment above instead.
MAKEOVERRIDES :=
# The shell that ran make exports the folder it was typed in as PWD; make -C
# does not change it.
export TENDWELL_TYPED_IN := $(value PWD)
RUN_TARGETS := tendwell tendwell-error-window tendwell-sim
run: PACKAGES := $(RUN_PACKAGES)
run: BEFORE_SETUP := tools/require-display.sh
run: configure
	@cmake --build $(BUILD) -j $(JOBS) $(addprefix --target ,$(RUN_TARGETS))
	@tools/require-display.sh
	@case "$$WATCH" in 1|yes|true) watch=--watch ;; ""|0|no|false) watch="" ;; \
	  *) echo "make run: WATCH is 1 or 0" >&2; exit 2 ;; esac; \
	trap 'exit 0' INT; \
	if [ -n "$$WORLD" ]; then \
	  tools/run-world.sh $$watch --from "$${TENDWELL_TYPED_IN:-$$PWD}" -- "$$WORLD"; \
	elif [ -n "$$watch" ]; then \
	  tools/run-world.sh --watch -- Data/Scripts/AgentWorld.lua; \
	else \
	  . tools/lib/common.sh && "$$(tendwell_build "$$PWD")/tendwell"; \
	fi

# The tests run on an Xvfb of their own, also on a desktop: their windows stay
# off the screen and their pictures come from the same renderer everywhere.
test: build
	@tools/with-display.sh --private ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize

# The unit tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
SANITIZE_BUILD := build-sanitize
SANITIZE_SUITES := app_tests script_tests camera_tests render_tests texture_tests \
                   platform_tests gl_tests
sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTENDWELL_SANITIZE=ON \
	  -DTENDWELL_BENCH=OFF -DTENDWELL_WERROR=$(if $(CI),ON,OFF) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) $(addprefix --target ,$(SANITIZE_SUITES))
	@# Leaks are checked where no OpenGL driver runs: the drivers' own
	@# allocations come from modules unloaded before the check.
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/drivers/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -L '^script$$'
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  tools/with-display.sh --private ctest --test-dir $(SANITIZE_BUILD) --output-on-failure \
	  -j $(JOBS) -L '^(app|camera|render|texture|platform|gl)$$'

# The benchmarks, each figure against its floor measured in the same run, then
# a summary of the targets and the machine (docs/performance.md). Not part of
# test: the 100,000-frame memory run alone takes about half an hour. Google
# Benchmark flags go in BENCH_ARGS, e.g. BENCH_ARGS=--benchmark_filter=Bridge.
BENCH_ARGS ?=
bench: build
	@tools/with-display.sh $(BUILD)/bench/tendwell_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) build-*

# Coverage-guided fuzzing (clang libFuzzer) of the BMP reader and of
# tendwell-sim's command line, each for a bounded time. New inputs go to
# scratch folders; a crashing input is written to build-fuzz/ and belongs in
# tests/fuzz/corpus/ once its fault is fixed (the tools tests replay the
# command lines there through the real runner).
FUZZ_SECONDS ?= 120
fuzz: setup
	@mkdir -p build-fuzz/corpus build-fuzz/corpus-sim-options
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
	  tests/fuzz/bmp_image_fuzz.cpp texture/bmp_image.cpp -o build-fuzz/bmp_image_fuzz
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
	  -DTENDWELL_DATA_ROOT='"$(CURDIR)"' -DTENDWELL_VIEWER_PATH='"$(CURDIR)/$(BUILD)/tendwell"' \
	  -DTENDWELL_INSTALL_BINDIR='"bin"' -DTENDWELL_INSTALL_DATADIR='"share/tendwell"' \
	  tests/fuzz/sim_options_fuzz.cpp sim/sim_options.cpp script/world_options.cpp script/near_names.cpp \
	  script/shown_text.cpp sim/runner_paths.cpp sim/shell_word.cpp platform/installed_tree.cpp \
	  -o build-fuzz/sim_options_fuzz
	cd build-fuzz && ./bmp_image_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  corpus ../tests/fuzz/corpus/bmp
	cd build-fuzz && ./sim_options_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 \
	  -dict=../tests/fuzz/sim_options.dict corpus-sim-options ../tests/fuzz/corpus/sim_options

# Ten minutes of the real viewer under random input.
SOAK_SECONDS ?= 600
soak: build
	@tools/with-display.sh tests/drivers/soak.sh $(SOAK_SECONDS)

screenshot: build
	@tools/screenshot.sh

# The Debian package of the install, in the build folder (docs/install.md).
package: build
	@cd $(BUILD) && cpack -G DEB
