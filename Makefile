# Entry points for a fresh Debian 12 machine. `make test` installs what is missing, builds and runs every test.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps perf-deps configure build install test test-shuffled test-sanitize test-tsan bench perf play run clean

deps:
	./scripts/install-deps.sh

# Configures build folder $(1) with the CMake flags $(2) once: again only when the flags differ from those it was
# last configured with (kept in it as make-cmake-flags). In between, its build runs CMake again by itself when
# the CMake files change.
define configure_once
	@if [ ! -f '$(1)/build.ninja' ] || [ "$$(cat '$(1)/make-cmake-flags' 2>/dev/null)" != '$(strip $(2))' ]; then \
	  echo 'cmake -S . -B $(1) -G Ninja $(strip $(2))'; rm -f '$(1)/make-cmake-flags'; \
	  cmake -S . -B '$(1)' -G Ninja $(2) && echo '$(strip $(2))' >'$(1)/make-cmake-flags'; \
	fi
endef

configure: deps
	$(call configure_once,$(BUILD),$(CMAKE_FLAGS))

build: configure
	cmake --build $(BUILD)

# The plug-in's bundle, optimised and stripped, into ~/.lv2/subhowl.lv2 of whoever runs it (PREFIX=<folder> installs
# into another folder; DEBUG_INFO=1 adds the library's debug information beside it). Only the bundle is built.
PREFIX ?=
DEBUG_INFO ?=
# The home is read now, not when the build folder was configured: that may have been another user's.
INSTALL_PREFIX = $(or $(PREFIX),$(if $(HOME),$(HOME)/.lv2,$(error No HOME to install into: give PREFIX=<folder>)))
# The debug information installed is a debugger's whole (the tests' builds keep line tables only).
CMAKE_FLAGS += $(if $(DEBUG_INFO),-DSX_DEBUG_INFO=full)
install: configure
	cmake --build $(BUILD) --target Subhowl_AU
	cmake --install $(BUILD) --prefix "$(INSTALL_PREFIX)"
	$(if $(DEBUG_INFO),cmake --install $(BUILD) --component debug-info --prefix "$(INSTALL_PREFIX)")

test: build
	./scripts/run-tests.sh $(BUILD)

# Each unit test program whole in one process, its tests in a shuffled order, with seeds 1 and 2: no test depends
# on another having run, or not, before it (see scripts/run-shuffled-tests.sh).
test-shuffled: build
	./scripts/run-shuffled-tests.sh $(BUILD)

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (benchmarks left out). The leak suppressions
# name third-party library frames only.
test-sanitize: deps
	$(call configure_once,$(SANITIZE_BUILD),-DCMAKE_BUILD_TYPE=Debug -DSX_SANITIZE=ON -DSX_BUILD_BENCH=OFF \
	  -DSX_INTEGRATION_TESTS=OFF)
	cmake --build $(SANITIZE_BUILD)
	LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan.supp print_suppressions=0 $${LSAN_OPTIONS:-}" \
	  ctest --test-dir $(SANITIZE_BUILD) -LE integration --output-on-failure -j $$(nproc) --timeout 900

# Unit and plug-in tests under ThreadSanitizer (benchmarks left out). TSAN_LABEL=threads runs only the tests
# that work on more than one thread (and builds only the test files that hold them). The suppressions name
# third-party library frames only.
TSAN_LABEL ?=
test-tsan: deps
	$(call configure_once,$(TSAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DSX_TSAN=ON -DSX_BUILD_BENCH=OFF \
	  -DSX_INTEGRATION_TESTS=OFF -DSX_ONLY_THREAD_TESTS=$(if $(filter threads,$(TSAN_LABEL)),ON,OFF))
	cmake --build $(TSAN_BUILD)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp $${TSAN_OPTIONS:-}" \
	  ctest --test-dir $(TSAN_BUILD) -LE integration $(if $(TSAN_LABEL),-L $(TSAN_LABEL)) \
	    --output-on-failure -j $$(nproc) --timeout 900

bench: build
	$(BUILD)/bench/subhowl_bench

# Render-time comparison with peer instruments (tools outside the tree; see their README). Only this target
# installs the peers: no test needs them.
PERF_TOOLS ?= ../shared/tools/perf
perf-deps:
	./scripts/install-deps.sh fluidsynth samplv1-lv2 python3

perf: build perf-deps
	$(PERF_TOOLS)/compare.sh

# The plug-in played in jalv on JACK (see scripts/play.sh): only the bundle is built.
play: configure
	cmake --build $(BUILD) --target Subhowl_AU
	./scripts/play.sh $(BUILD)

# The standalone app in its window on $(DISPLAY), on JACK (see scripts/run.sh): only the app is built.
run: configure
	cmake --build $(BUILD) --target subhowl
	./scripts/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)
