# The two commands a fresh Debian 12 machine needs:
#   make run    builds the desktop program and starts it
#   make test   builds everything and runs every test
# Both install the Debian packages that are missing first (tools/packages.txt).

PRESET ?= release
TEST_PRESET ?= debug
# Warnings are errors in continuous integration.
WERROR := $(if $(filter true 1 yes,$(CI)),ON,OFF)

.PHONY: run test test-asan bench deb deps-build deps-test clean format

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps build test

run: deps-build
	cmake --preset $(PRESET) -DPEREKOD_TESTS=OFF >/dev/null
	cmake --build --preset $(PRESET) --target perekod perekod-cli
	./build/$(PRESET)/ui/perekod

test: deps-test
	cmake --preset $(TEST_PRESET) -DPEREKOD_WERROR=$(WERROR)
	cmake --build --preset $(TEST_PRESET)
	ctest --preset $(TEST_PRESET)

test-asan: deps-test
	cmake --preset asan -DPEREKOD_WERROR=$(WERROR)
	cmake --build --preset asan
	ctest --preset asan

bench: deps-build
	@tools/install-deps bench
	cmake --preset release -DPEREKOD_BENCH=ON >/dev/null
	cmake --build --preset release
	./build/release/bench/engine/engine_bench
	./build/release/bench/gui/gui_bench

# The Debian package, build/deb/perekod_VERSION_ARCH.deb (built from a copy in build/deb/src).
deb:
	@tools/install-deps deb
	tools/make-deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
