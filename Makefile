# Two commands do all the set-up on a fresh Debian 12 machine:
#   make run            install what is missing, build, start the window
#   make run DIR=path   ... print the catalogue of that folder instead
#   make test           install what is missing, build, run every test
# Further: make asan (tests under AddressSanitizer and UBSan), make fuzz (the libFuzzer targets
# for FUZZ_SECONDS in all, shared among them by fuzz/run.sh), make screenshot, make bench.
# Installing: make deb (the Debian package build/ploqmaker_VERSION_ARCH.deb), make install
# PREFIX=dir (default /usr/local; DESTDIR=stage puts the files under stage/PREFIX).

BUILD     ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 480
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc)
WERROR    ?= $(if $(CI),ON,OFF)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# locales: the sources the tests make their locales from (localedef); e2fsprogs and mount: the
# labelled file-system images that the drive-label test loop-mounts. clang, libclang-rt-14-dev
# (libFuzzer's runtime, only recommended by clang) and llvm-14 (its symbolizer): make fuzz.
# libtag1-dev: TagLib, the readers of every format besides MP3; flac, vorbis-tools, opus-tools,
# wavpack and sox (with ffmpeg): the real files of those formats the tests make.
# zlib1g-dev: compressed ID3v2 frames. libsqlite3-dev: the facts cache. id3v2, eyed3 and python3-mutagen: real taggers whose tags
# the all-tag-versions tests read back. desktop-file-utils: the desktop entry's check.
# openbox and x11-utils (xwininfo): make screenshot, with a window manager and the window's place;
# xdotool: its keys to the album table, its filter and the overview.
# time (/usr/bin/time -v): make bench's peak memory figures. python3: the album-records tests
# read the CSV and JSON output back with it.
# make deb and its test: dpkg-dev (dpkg-shlibdeps for the package's dependencies), file (CPack
# finds the programs to give to dpkg-shlibdeps with it), lintian, appstream (appstreamcli
# validates the metainfo), man-db and groff-base (the manual pages rendered), bash-completion
# (the completion file tried as bash loads it). chromium: the catalogue page's browser test opens
# it headless.
PACKAGES := g++ cmake clang-format ninja-build pkg-config qt6-base-dev libgl-dev libicu-dev \
            libgtest-dev libgmock-dev lame twolame xvfb xauth x11-apps imagemagick time \
            locales e2fsprogs mount clang libclang-rt-14-dev llvm-14 \
            zlib1g-dev libsqlite3-dev id3v2 eyed3 python3-mutagen ffmpeg libtag1-dev flac vorbis-tools opus-tools wavpack sox \
            desktop-file-utils openbox x11-utils python3 \
            dpkg-dev file lintian appstream man-db groff-base bash-completion chromium xdotool

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test deb install asan fuzz screenshot bench format-check clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOQ_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
ifdef DIR
	./$(BUILD)/bin/ploqmaker-cli list "$(DIR)"
else
	./$(BUILD)/bin/ploqmaker
endif

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# CPack's DEB generator on the build: both programs, desktop entry, icon, metainfo, manual pages,
# bash completion, copyright and changelog; the dependencies from dpkg-shlibdeps.
deb: build
	cd $(BUILD) && cpack -G DEB

# The same files as the package, under PREFIX, with stripped programs.
install: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOQ_WERROR=$(WERROR) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --strip

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPLOQ_SANITIZE=ON -DPLOQ_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# libFuzzer comes with clang: its own build folder, only the core and the fuzz targets.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPLOQ_BUILD_APP=OFF -DPLOQ_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

screenshot: build
	./tools/screenshot.sh $(BUILD)

bench: build
	./bench/run.sh $(BUILD)
	./bench/settings.sh $(BUILD)
	./bench/cold.sh $(BUILD)
	./bench/slowshare.sh $(BUILD)
	./bench/cache.sh $(BUILD)
	./bench/memory.sh $(BUILD)

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
