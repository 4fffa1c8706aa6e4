# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
PACKAGE_DIR ?= build-package
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 40
WINDOWS_DIR ?= build-windows
CMAKE_FLAGS ?=

RUNTIME_PACKAGES := libgtk-3-0 libwebkit2gtk-4.1-0 fonts-wqy-microhei
# esbuild bundles the page's modules into the one script the program carries.
BUILD_PACKAGES := build-essential cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
	libsimdjson-dev libglib2.0-bin libglib2.0-dev-bin esbuild
# Turning the release build into a .deb: dpkg-shlibdeps finds the dependencies, file the binaries.
PACKAGE_PACKAGES := dpkg-dev file
# Debian's nodejs comes without npm; a Node.js from elsewhere usually brings its own, which
# Debian's npm package would conflict with.
NPM_PACKAGE := $(if $(shell command -v npm),,npm)
# The docking tests also run on GNOME's and KDE's compositors, headless, with Xwayland; KDE's
# windows get a frame only with its Breeze decoration. The page's tables also run in Chromium,
# WebView2's engine family, as the Windows page. Xfce's settings daemon brings the clipboard
# manager that keeps what a program copied after it has ended.
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev webkit2gtk-driver chromium chromium-driver nodejs $(NPM_PACKAGE) ca-certificates xvfb openbox \
	x11-utils x11-xserver-utils xserver-xorg-video-dummy xdotool wmctrl xclip imagemagick dbus procps unicode-data xfce4-settings \
	trayer python3-gi python3-pyatspi at-spi2-core orca \
	mutter xwayland kwin-wayland kwin-style-breeze \
	clang libclang-rt-14-dev desktop-file-utils appstream lintian librsvg2-bin $(PACKAGE_PACKAGES)
# The Windows cross build and its tests under Wine (on a private Xvfb desktop).
WINDOWS_PACKAGES := cmake ninja-build esbuild g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nodejs $(NPM_PACKAGE) \
	nsis icoutils python3 \
	ca-certificates xvfb openbox x11-utils dbus procps unicode-data
DEB = $(PACKAGE_DIR)/quillet_1.0.4_$(shell dpkg --print-architecture).deb

.PHONY: bench all build run test unit e2e deps-build deps-test clean package deps-package install-test fuzz \
	deps-windows windows windows-test

all: build

deps-build:
	@scripts/ensure-packages $(RUNTIME_PACKAGES) $(BUILD_PACKAGES)

deps-test: deps-build
	@scripts/ensure-packages $(TEST_PACKAGES)

deps-windows:
	@scripts/ensure-packages $(WINDOWS_PACKAGES)

deps-package: deps-build
	@scripts/ensure-packages $(PACKAGE_PACKAGES)

build: deps-test
	cmake -S . -B $(BUILD_DIR) -G Ninja -DQUILLET_TESTS=ON -DQUILLET_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)

# Only the program: the tests and benchmarks and the packages they need are left out.
run: deps-build
	cmake -S . -B $(BUILD_DIR) -G Ninja -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) --target quillet
	@if [ -z "$${DISPLAY:-}" ]; then \
		echo "make run: Quillet needs a desktop session, and none is set (no DISPLAY)." >&2; \
		echo "To try it on a private desktop that nobody sees: scripts/with-desktop make run" >&2; \
		exit 1; \
	fi
	./$(BUILD_DIR)/quillet

# The end-to-end tests' Node.js packages, exactly as the lock file names them.
tests/e2e/node_modules/.package-lock.json: tests/e2e/package-lock.json
	npm --prefix tests/e2e ci --no-audit --no-fund

unit: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure
	node --test tests/ui/*.test.mjs

e2e: build tests/e2e/node_modules/.package-lock.json
	scripts/with-desktop npm --prefix tests/e2e test

# The portable core and the Win32 layer, cross-built for 64-bit Windows with mingw-w64. Debian
# has no Windows build of simdjson, so its sources come from the lock file in deps/windows; the
# WebView2 SDK comes from NuGet through dotnet (without it, the build says so and goes on
# without the page host).
windows: deps-windows
	test -d deps/windows/node_modules || npm --prefix deps/windows ci --no-audit --no-fund
	scripts/fetch-webview2 $(WINDOWS_DIR)/webview2
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILLET_BENCH=OFF
	cmake --build $(WINDOWS_DIR)

# The core's tables and the Windows-only tests, under Wine with a prefix of its own; each test
# program's output (every test by name) goes to the log.
windows-test: windows
	scripts/with-desktop scripts/with-wine ctest --test-dir $(WINDOWS_DIR) --output-on-failure --verbose

# Everything: unit tests, end-to-end tests, a bounded fuzz run, and (as root, since it installs
# the package on this machine) the package and install test.
test: deps-test deps-windows
	$(MAKE) build
	$(MAKE) unit
	$(MAKE) windows-test
	$(MAKE) e2e
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)
	@if [ "$$(id -u)" -eq 0 ]; then $(MAKE) install-test; else echo "install-test skipped: it needs root"; fi

# Every benchmark, each printing its ratios against a baseline measured in the same run.
bench: deps-test
	$(MAKE) build CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release"
	$(MAKE) tests/e2e/node_modules/.package-lock.json
	$(BUILD_DIR)/bench/history_bench
	scripts/with-desktop node bench/startup/startup.mjs
	scripts/with-desktop node bench/startup/roundtrip.mjs
	scripts/with-desktop node bench/page/page.mjs
	scripts/with-desktop node bench/page/work.mjs
	scripts/with-desktop node bench/page/listing.mjs
	scripts/with-desktop node bench/page/keys.mjs

# The Debian package, from a build of its own without the tests and benchmarks, optimised as
# Debian builds (-O2; the tested builds use the same flags). CPack strips the binary.
package: deps-package
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF
	cmake --build $(PACKAGE_DIR)
	cd $(PACKAGE_DIR) && cpack

# Checks the package's files, then installs it on this machine, runs it and removes it (as root).
install-test: deps-test package tests/e2e/node_modules/.package-lock.json
	tests/install/check-package $(DEB)
	scripts/with-desktop tests/install/install-and-run $(DEB)

# Every reader of outside input under libFuzzer (clang, with the address and undefined-behaviour
# sanitizers), FUZZ_SECONDS each: history lines and payloads, the history file read from its end
# (against a plain forward read), the bridge's messages. New inputs stay in the build folder.
FUZZERS := history_line backward_lines message
fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF
	cmake --build $(FUZZ_DIR) --target $(addsuffix _fuzzer,$(FUZZERS))
	for name in $(FUZZERS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$name && \
		$(FUZZ_DIR)/fuzz/$${name}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
			$$(test -f fuzz/$$name.dict && echo -dict=fuzz/$$name.dict) $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name \
			|| exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(PACKAGE_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)
