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

# Coverage-guided fuzzing of the BMP reader (clang libFuzzer), for a bounded
# time. New inputs go to a scratch folder; a crashing input is written to
# build-fuzz/ and belongs in tests/fuzz/corpus/bmp/ once its fault is fixed.
FUZZ_SECONDS ?= 120
fuzz: setup
	@mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
	  tests/fuzz/bmp_image_fuzz.cpp texture/bmp_image.cpp -o build-fuzz/bmp_image_fuzz
	cd build-fuzz && ./bmp_image_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  corpus ../tests/fuzz/corpus/bmp
