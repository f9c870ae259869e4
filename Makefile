# The two commands a fresh Debian 12 machine needs:
#   make run    builds the desktop program and starts it
#   make test   builds everything and runs every test
# Both install the Debian packages that are missing first (tools/packages.txt).

# Warnings are errors where CI is set (the presets read it).

.PHONY: run test test-asan bench deb deps-build deps-test clean format format-check

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps build test

run: deps-build
	cmake --preset release >/dev/null
	cmake --build --preset release
	./build/release/ui/perekod

test: deps-test
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

test-asan: deps-test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

bench: deps-build
	@tools/install-deps bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	./build/bench/bench/engine/engine_bench
	./build/bench/bench/gui/gui_bench
	./build/bench/bench/detect/detect_bench
	./build/bench/bench/detect/detect_eval

# The Debian package, build/deb/perekod_VERSION_ARCH.deb (built from a copy in build/deb/src).
deb:
	@tools/install-deps deb
	tools/make-deb

format:
	@tools/install-deps format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails where a source is not as clang-format writes it (CI runs it first).
format-check:
	@tools/install-deps format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
