# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

RUNTIME_PACKAGES := libgtk-3-0 libwebkit2gtk-4.1-0
BUILD_PACKAGES := build-essential cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
	libsimdjson-dev libglib2.0-bin libglib2.0-dev-bin
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev webkit2gtk-driver nodejs xvfb openbox \
	x11-utils x11-xserver-utils xdotool wmctrl xclip imagemagick dbus dbus-x11 unicode-data \
	clang desktop-file-utils

.PHONY: all build run test unit e2e deps-build deps-test clean

all: build

deps-build:
	@scripts/ensure-packages $(RUNTIME_PACKAGES) $(BUILD_PACKAGES)

deps-test: deps-build
	@scripts/ensure-packages $(TEST_PACKAGES)

build: deps-build
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/quillet

unit: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure

e2e: build
	scripts/with-desktop npm --prefix tests/e2e test

test: deps-test
	$(MAKE) build
	$(MAKE) unit
	npm --prefix tests/e2e ci --no-audit --no-fund
	$(MAKE) e2e

clean:
	rm -rf $(BUILD_DIR)
