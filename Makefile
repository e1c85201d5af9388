# The suite's single entry point (tools/quickstart installs what it needs
# first): `make demo` builds the programs alone and runs the demonstration,
# `make test` builds and runs every test, in the release build and again in
# the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer), where
# the tests include a sample of the robustness harness. `make robustness` runs
# the whole harness on the sanitizer build, `make fuzz` the fuzzer
# (tools/fuzz.sh). Each configures its build as needed.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build build-demo build-sanitize install test test-sanitize robustness fuzz demo bench bench-python validate clean

# The parts of the build: the options are given every time, since a build
# folder configured by the demo keeps them in its cache.
FULL_OPTIONS = -DJJ_BUILD_TESTS=ON -DJJ_BUILD_BENCH=ON -DJJ_BUILD_PYTHON=ON -DJJ_WERROR=ON
# The demonstration needs neither GoogleTest nor Google Benchmark nor Boost;
# its Python examples need the extension.
DEMO_OPTIONS = -DJJ_BUILD_TESTS=OFF -DJJ_BUILD_BENCH=OFF -DJJ_BUILD_PYTHON=ON

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(FULL_OPTIONS)
	cmake --build $(BUILD) -j $(JOBS)

build-demo:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(DEMO_OPTIONS)
	cmake --build $(BUILD) -j $(JOBS)

# The programs, tools/jj_plot, jj_analyze, jj_scan (and its job script) in
# $(PREFIX)/bin, the package jjsim in $(PREFIX)/lib/python3.X/site-packages.
install: build-demo
	cmake --install $(BUILD) --prefix $(PREFIX)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DJJ_SANITIZE=ON -DJJ_BUILD_BENCH=OFF -DJJ_BUILD_PYTHON=OFF -DJJ_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize

test-sanitize: build-sanitize
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

robustness: build-sanitize
	$(SANITIZE_BUILD)/robustness --bin $(SANITIZE_BUILD) --data tests --random 100 --jobs $(JOBS) --table

fuzz:
	tools/fuzz.sh

demo: build-demo
	tools/demo.sh $(BUILD) demo-output

bench: build
	$(BUILD)/steppers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	$(BUILD)/workloads_bench --benchmark_min_time=0.1 --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true

# jjsim's cost per point at equal accuracy against numba and SciPy (docs/python.md), a few minutes.
bench-python: build
	PYTHONPATH=$(CURDIR)/python /usr/bin/python3 bench/python/accuracy_cost.py
	PYTHONPATH=$(CURDIR)/python /usr/bin/python3 bench/python/switching_cost.py

# The report against theory, docs/validation.md and docs/validation/*.png;
# fails when a row is outside its tolerance.
validate: build
	/usr/bin/python3 tools/validate.py --bin $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz demo-output
