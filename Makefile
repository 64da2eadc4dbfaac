# Set-up, build and test on Debian 12. Every target installs the packages it finds missing.
# JOBS=N limits the compile jobs and the tests run at once (default: all processor threads).
PACKAGES := g++ cmake ninja-build qtbase5-dev libqcustomplot-dev libboost-dev \
            libbenchmark-dev fonts-dejavu-core poppler-utils
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
# One benchmark program per bench/bench_*.cpp, as bench/CMakeLists.txt builds them.
BENCHMARKS := $(sort $(basename $(notdir $(wildcard bench/bench_*.cpp))))

.PHONY: deps configure build run test test-sanitize test-thread bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Everything: the program, the tests and the benchmarks.
build: configure
	cmake --build build -j $(JOBS)

# The program alone: neither tests nor benchmarks are built.
run: configure
	cmake --build build -j $(JOBS) --target vuviz-eror
	./build/vuviz-eror

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUVIZ_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)

# The tests whose code runs on several threads: the run driver, the optimizer and its searches, the loop shared with
# the thread pool, the ODE module, the curves simulated for the plots. Only they are built, which keeps this third
# build of CI short on a small machine.
# Qt itself is not instrumented: what its compiled code allocates and frees is not checked
# (ignore_noninstrumented_modules), and tests/thread.supp names the Qt templates whose out-of-line QMutex TSan cannot
# see.
THREAD_TESTS := tst_rundriver tst_designoptimizer tst_samplingtimesearch tst_dosesearch tst_foreachindex \
                tst_odethreads tst_curvecache
space := $(eval) $(eval)
test-thread: deps
	cmake -S . -B build-thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUVIZ_THREAD_SANITIZE=ON
	cmake --build build-thread -j $(JOBS) --target $(THREAD_TESTS)
	cd build-thread && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$(CURDIR)/tests/thread.supp" \
	    ctest --output-on-failure -j $(JOBS) -R '/($(subst $(space),|,$(THREAD_TESTS)))$$'

# The benchmarks alone, built and then run one after the other (never in parallel, so they do not time each other).
bench: configure
	cmake --build build -j $(JOBS) --target $(BENCHMARKS)
	@for b in $(BENCHMARKS); do ./build/bench/$$b || exit 1; done

clean:
	rm -rf build build-sanitize build-thread
