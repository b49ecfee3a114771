# The two commands of the README: `make test` and `make run`. Everything else is a step of them.
JOBS ?= $(shell nproc)

.PHONY: test run bootstrap build asan tsan instrumented asan-steps tsan-steps fuzz fuzz-long bench clean

# One phase after the other: run beside the release tests, the instrumented work slowed them more
# than it gained, and cost CPU time, on two cores and on eight.
test: build
	bash scripts/check-layers
	ctest --preset default -j$(JOBS)
	$(MAKE) --no-print-directory instrumented

run: build
	@bash scripts/run

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	cmake --preset default -DHLV_TEST_JOBS=$(JOBS) >/dev/null
	cmake --build --preset default -j$(JOBS)

# One instrumented build (clang) for the sanitized work: the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets briefly on their corpora.
asan: bootstrap
	$(MAKE) --no-print-directory asan-steps

# The thread-stress tests under ThreadSanitizer.
tsan: bootstrap
	$(MAKE) --no-print-directory tsan-steps

# Both, without the package check (`make test` has made it already).
instrumented: asan-steps
	$(MAKE) --no-print-directory tsan-steps

asan-steps:
	cmake --preset asan >/dev/null
	cmake --build --preset asan --target hlv_unit_tests hlv_fuzz_targets -j$(JOBS)
	ctest --preset asan -j$(JOBS) -L '^(unit|fuzz)$$'

tsan-steps:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan --target hlv_stress_tests -j$(JOBS)
	ctest --preset tsan -j$(JOBS) -L tsan

# Short libFuzzer runs on the seed corpora alone (`make asan` runs them with the unit tests).
fuzz: bootstrap
	cmake --preset asan >/dev/null
	cmake --build --preset asan --target hlv_fuzz_targets -j$(JOBS)
	ctest --preset asan -L '^fuzz$$' -j$(JOBS)

# Not part of `make test`: every fuzz target for FUZZ_SECONDS on the same corpora, FUZZ_JOBS at a
# time, then each one's final coverage line.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 2
fuzz-long: bootstrap
	cmake --preset asan -DHLV_FUZZ_LONG_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset asan --target hlv_fuzz_targets -j$(JOBS)
	ctest --preset asan -L '^fuzz-long$$' -j$(FUZZ_JOBS)
	@awk '/^[0-9]+\/[0-9]+ Test: /{name=$$3} /DONE +cov:/{print name ": " $$0}' \
	    build/asan/Testing/Temporary/LastTest.log

bench: build
	cmake --build --preset default --target hlv_benchmarks -j$(JOBS)
	@for b in build/default/bench/*/hlv_bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
