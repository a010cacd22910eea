# The everyday commands: `make test`, `make run` and `make bench`. Each installs what is
# missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs: briefly in make test, longer by hand (make fuzz).
FUZZ_SMOKE_SECONDS ?= 20
FUZZ_SECONDS ?= 600
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DKOR_WERROR=ON
endif

.PHONY: all deps configure build run test format format-check test-plain test-sanitized test-tsan fuzz-build fuzz-smoke fuzz bench clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program on its demo (scripts/run-demo): only what it needs is built. Without a display
# it runs under Xvfb for a few seconds and prints the path of a picture of its window.
RUN_TARGETS = Tessavue loopback-acquisition-server write-demo-recordings
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	bash scripts/run-demo $(BUILD)

# Every CTest test of build/, each benchmark program's brief run among them (label bench).
test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --schedule-random

test-sanitized: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOR_BUILD_BENCH=OFF \
	  -DKOR_HEADER_CHECKS=OFF -DKOR_SANITIZE=address,undefined,float-cast-overflow $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --schedule-random

# ThreadSanitizer for the threaded parts only (streaming client and loopback server, spectra
# on two threads, records into a plot while its sources change): their targets alone are
# built, and only their tests run; batches into the container while plots come and go; frames
# drawn while the loopback server's batches reach a live plot; live plots through a server
# restart and an unpaced replay.
TSAN_TARGETS = streva_client_tests loopback_server_tests models_thread_tests plots_thread_tests container_thread_tests shell_thread_tests live_server_tests
TSAN_TESTS = ^(streva_client_tests|loopback_server_tests|models_thread_tests|plots_thread_tests|container_thread_tests|shell_thread_tests|live_server_tests)[.]
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOR_BUILD_BENCH=OFF \
	  -DKOR_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) \
	  --schedule-random -R '$(TSAN_TESTS)'

# libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer): only the fuzz
# programs and what they link are built. fuzz-smoke is the short run of make test.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKOR_FUZZ=ON -DKOR_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

fuzz-smoke: fuzz-build
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

fuzz: fuzz-build
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_FILTER)

# The sources as .clang-format has them: format-check fails on any difference, format applies it.
format-check: deps
	bash scripts/check-format

format: deps
	bash scripts/check-format --fix

test: format-check test-plain test-sanitized test-tsan fuzz-smoke

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOR_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_all
	@set -e; for b in $$(cat $(BENCH_BUILD)/benchmarks.txt); do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
