# The two commands: `make run` builds everything and starts the show, `make test` passes the tests.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
WEB_BUILD := build-web
PACKAGE_BUILD := build-package
DEB_BUILD := build-deb
WINDOWS_BUILD := build-windows
# The clean chroot is made and entered as root.
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
PORT ?= 8000
FUZZ_SECONDS ?= 60

.PHONY: run test build setup setup-test bench fuzz fuzz-build fuzz-smoke video package deb clean web web-build serve \
	windows windows-build windows-test

setup:
	@scripts/setup.sh run

setup-test:
	@scripts/setup.sh test

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/data && ../obuk

test: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBUK_WEB_SITE=$(abspath $(WEB_BUILD))/site
	cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory web-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DOBUK_SANITIZE=ON -DOBUK_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-smoke
	@$(MAKE) --no-print-directory windows-test

# The whole show as an MP4 with sound (H.264 and AAC through ffmpeg).
video: build
	@scripts/setup.sh video
	cd $(BUILD)/data && ../obuk-capture --progress --video ../obuk.mp4

# A quick binary package of the programs alone (no tests, no benchmarks), made by CPack
# from their own build: $(PACKAGE_BUILD)/obuk_VERSION_ARCH.deb, checked by lintian.
package:
	@scripts/setup.sh package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBUK_TESTS=OFF -DOBUK_BENCH=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/obuk_*.deb
	cd $(PACKAGE_BUILD) && cpack
	lintian $(PACKAGE_BUILD)/obuk_*.deb

# The Debian source package, and the binary package built from it twice in a clean
# Debian 12 chroot, compared, checked by lintian and hardening-check, and tested with its
# autopkgtest: $(DEB_BUILD)/source/ and $(DEB_BUILD)/first/.
deb:
	@scripts/setup.sh deb
	scripts/deb-source.sh $(DEB_BUILD)/source
	$(SUDO) scripts/deb-build.sh $(DEB_BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	scripts/bench.sh $(BUILD)
	@scripts/setup.sh web
	@$(MAKE) --no-print-directory web-build >/dev/null
	scripts/web-bench.py $(WEB_BUILD)/site $(BUILD)

# The show in a web browser: $(WEB_BUILD)/site/ holds the page, the module and the data;
# `make serve` serves it on 127.0.0.1:$(PORT). zlib, libpng and libxmp are built for
# WebAssembly from Debian's source packages once per build folder.
web: setup
	@scripts/setup.sh web
	@$(MAKE) --no-print-directory web-build

web-build:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target obuk-makedata -j $(JOBS)
	JOBS=$(JOBS) scripts/web-deps.sh $(WEB_BUILD)/deps
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DOBUK_WEB_DEPS=$(abspath $(WEB_BUILD))/deps -DOBUK_MAKEDATA=$(abspath $(BUILD))/obuk-makedata >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

serve: web
	scripts/serve-web.py $(WEB_BUILD)/site $(PORT)

# The Windows release, $(WINDOWS_BUILD)/obuk-VERSION-win64.zip, cross-built with MinGW-w64.
# SDL2, libpng and libxmp are built from Debian's source packages once per build folder;
# the data comes from the native builder.
windows: setup
	@scripts/setup.sh windows
	@$(MAKE) --no-print-directory windows-build
	cmake --build $(WINDOWS_BUILD) --target obuk_zip -j $(JOBS)

windows-build:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target obuk-makedata -j $(JOBS)
	JOBS=$(JOBS) scripts/windows-deps.sh $(WINDOWS_BUILD)/deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOBUK_WINDOWS_DEPS=$(abspath $(WINDOWS_BUILD))/deps -DOBUK_MAKEDATA=$(abspath $(BUILD))/obuk-makedata \
	  -DOBUK_NATIVE_BUILD=$(abspath $(BUILD)) -DOBUK_BENCH=OFF >/dev/null

# The test programs and the Windows programs under Wine (in a Wine prefix of the build
# folder), against the native build: part of `make test`.
windows-test: windows-build
	cmake --build $(BUILD) -j $(JOBS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz build links a libxmp of its own, built with the fuzzer's instrumentation.
fuzz-build:
	@if command -v clang++ >/dev/null 2>&1; then \
	  JOBS=$(JOBS) scripts/fuzz-deps.sh $(FUZZ_BUILD)/deps && \
	  PKG_CONFIG_PATH=$(abspath $(FUZZ_BUILD))/deps/lib/pkgconfig \
	  cmake -S . -B $(FUZZ_BUILD) -U__pkg_config_checked_XMP -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBUK_FUZZ=ON -DOBUK_TESTS=OFF -DOBUK_BENCH=OFF && \
	  cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS); \
	else echo "clang is not installed: no fuzzing"; fi

fuzz: setup-test fuzz-build
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	@if command -v clang++ >/dev/null 2>&1; then scripts/fuzz.sh $(FUZZ_BUILD) 5; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) $(PACKAGE_BUILD) $(DEB_BUILD) $(WINDOWS_BUILD)
