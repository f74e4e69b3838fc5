# The two commands: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
export CCACHE_DIR ?= $(HOME)/.cache/ccache
# Paths below the checkout are hashed relative to it, so clones share the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G

.PHONY: all deps configure build run test bench fuzz clean gallery install-desktop

all: build

deps:
	@scripts/install-deps $(BUILD_DIR)

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/Sources/glyphex $(ARGS)

# Registers this build with the current user's desktop (launcher, document
# types, glyphex: links); `make run` leaves the desktop's settings alone.
install-desktop: build
	scripts/install-desktop $(BUILD_DIR)

# The control gallery (a test program): every control in its states.
# ARGS may hold --native or --skinned, --dark or --light.
gallery: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target control-gallery
	$(BUILD_DIR)/Tests/control-gallery $(ARGS)

# Plain tests run on Qt's offscreen platform, OpenGL and 3D tests (label gl)
# on a virtual X server with Mesa; CTest gives each test its platform. Here a
# test whose tool (installed by scripts/install-deps) is missing fails with
# the reason; a test program run by hand skips instead.
test: build
	cd $(BUILD_DIR) && GLYPHEX_REQUIRE_TEST_TOOLS=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
		ctest --output-on-failure -j $(JOBS) --timeout 1500

# On a virtual X server, as the gl tests: the 3D benchmarks start the engine.
bench: build
	xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/bench/glyphex_bench

# Every reader of outside input under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, FUZZ_SECONDS each; not part of `make test`.
# Findings land in $(FUZZ_DIR)/findings/<target>/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DGLYPHEX_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
