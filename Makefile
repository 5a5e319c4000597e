# Set-up, build and test entry points. Everything a fresh Debian machine
# lacks is installed here, so `make run` and `make test` work from a clone.

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PACKAGES := g++ cmake make pkg-config freeglut3-dev libglu1-mesa-dev \
            libgl1-mesa-dri liblua5.1-0-dev libfltk1.3-dev libgtest-dev \
            libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick \
            gnuplot-nox clang libclang-rt-14-dev valgrind

.PHONY: all setup configure build run test unit-tests sanitize bench fuzz soak clean

all: build

setup:
	@tools/install-packages.sh $(PACKAGES)

configure: setup
	@cmake -S . -B $(BUILD) -DTENDWELL_WERROR=$(if $(CI),ON,OFF) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/require-display.sh
	./$(BUILD)/tendwell

test: build
	@tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-*
