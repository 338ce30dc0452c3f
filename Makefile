# Entry points for people and CI. Every target installs what is missing first.
BUILD     ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
JOBS      ?= $(shell nproc)
# Paths below the checkout are hashed relative to it. The build folder still counts, since the debug
# information names it: a clone shares ccache hits with earlier builds in the same folder.
export CCACHE_BASEDIR := $(CURDIR)
# The four configurations (plain, sanitizers, thread sanitizer, fuzz) of every clone and worktree on a
# machine share one cache; ccache's default 5 GB evicted one while another was built.
export CCACHE_MAXSIZE ?= 20G
# The cache's key from the compiler's own list of headers (-MD, which CMake passes) instead of a
# preprocessor run of its own: on a miss, as in a cold CI run, that run cost about 3% of each compile.
export CCACHE_DEPEND ?= 1
CTEST_ARGS ?= --output-on-failure --timeout 300
# Every build keeps only the debug information a stack trace needs and links with lld: the full
# information made each compile a third longer, and the default linker took several times as long.
LEAN_BUILD = -DKWZ_LINE_TABLES_ONLY=ON -DKWZ_USE_LLD=ON

.PHONY: deps build test sanitize tsan fuzz demo soak clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LEAN_BUILD)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest -j$(JOBS) $(CTEST_ARGS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang (whose lock
# checks, -Wthread-safety, so pass over every library, program and test), but for the tests in a real
# browser (label browser: the browser view's page, the tray's dialogs in Chromium, the stories and
# the demo): they check what a person sees, which `make test` checks, and would only run the same
# programs again several times slower, one browser at a time. The fuzz targets are built here too.
SANITIZE_CONFIGURE = cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKWZ_SANITIZE=ON -DKWZ_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(LEAN_BUILD)
sanitize: deps
	$(SANITIZE_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j$(JOBS) -LE browser $(CTEST_ARGS)

# The tray's lists and queues under ThreadSanitizer: only their library and the stress test in which
# the dispatcher changes them while the dialogs read them, so it stays quick.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWZ_TSAN=ON $(LEAN_BUILD)
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target tray_lists_stress
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/tray_lists_stress

# The fuzz targets (fuzz/) under libFuzzer, from the sanitizers' build (clang, with both sanitizers,
# the code they reach instrumented for coverage), for a bounded time: they share FUZZ_SECONDS, each
# running for its part of it. After `make sanitize` there is nothing left to build.
FUZZ_TARGETS := messages browser_messages desktop_requests daemon_requests watcher_requests
FUZZ_SHARE = $(shell echo $$(( ($(FUZZ_SECONDS) + $(words $(FUZZ_TARGETS)) - 1) / $(words $(FUZZ_TARGETS)) )))
fuzz: deps
	$(SANITIZE_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j$(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(ASAN_BUILD)/corpus-$$target && \
	  echo "fuzzing $$target for $(FUZZ_SHARE) s" && \
	  $(ASAN_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SHARE) $(ASAN_BUILD)/corpus-$$target || exit 1; \
	done

# A machine under build/machine with the product installed and the tray program running as an
# ordinary user; the agent plays the demo's story on the session's desktop, seen in a browser.
# DEMO_AUTO=1 plays the person too, with screenshots in build/demo/. Only the programs the demo runs
# are built, so that it stays quick on a fresh clone.
DEMO_AUTO ?= 0
DEMO_TARGETS := oslayer-machine oslayerd oslayer-desktop host Installer Utility QuietHelper KWZTPNAgent KWZTPNWatcher \
                hh-viewer web-browser KWZTPNUI KWZTPNMonitor sample-config
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LEAN_BUILD)
	cmake --build $(BUILD) -j$(JOBS) --target $(DEMO_TARGETS)
	BUILD=$(BUILD) DEMO_AUTO=$(DEMO_AUTO) scripts/demo

# The tray program under a long stream of the agent's messages with faults mixed in, checked
# afterwards (tests/soak). Run by hand: CI's suite runs its short form.
SOAK_MESSAGES ?= 100000
soak: build
	SOAK_MESSAGES=$(SOAK_MESSAGES) $(BUILD)/tests/test_soak

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
