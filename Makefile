# Quillmere: `make run` and `make test` do all the set-up on Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

# On a terminal Ninja keeps its progress on one line; elsewhere it would print
# a line a step, so only the tools' own output is shown.
cmake_build = q=; { [ -t 1 ] && [ "$${TERM:-dumb}" != dumb ]; } || [ ! -f $(BUILD)/build.ninja ] || q="-- --quiet"; \
    cmake --build $(BUILD) -j $(JOBS) $(1) $$q

.PHONY: all deps configure build program test run bench package install clean

all: build

deps:
	@./scripts/install-deps

# Configured once: the build re-runs CMake itself when a CMakeLists.txt changes.
# A folder configured before keeps its generator (Ninja cannot take over a
# Makefiles folder); `make clean` once moves it to Ninja.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	    echo "Configuring $(BUILD)/ with Ninja"; \
	    cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_MESSAGE_LOG_LEVEL=WARNING; \
	elif [ ! -f $(BUILD)/build.ninja ] && [ ! -f $(BUILD)/Makefile ]; then \
	    cmake -S . -B $(BUILD); \
	elif [ ! -f $(BUILD)/build.ninja ]; then \
	    echo "$(BUILD)/ uses Unix Makefiles; 'make clean' once for the faster Ninja build"; \
	fi

# Everything: the program, the tests and the benchmarks.
build: configure
	@$(call cmake_build)

# The programs (the window and the command line) and the help pages only.
program: configure
	@$(call cmake_build,--target quillmere quillmere-convert)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: program
	@$(BUILD)/bin/quillmere

bench: build
	./scripts/run-benchmarks $(BUILD)

# quillmere_<version>_<arch>.deb in the build folder.
package: configure
	@$(call cmake_build,--target quillmere quillmere-convert quillmere_docs)
	@cd $(BUILD) && cpack -G DEB

# Into the configured prefix, /usr/local unless said otherwise; DESTDIR is honoured.
install: configure
	@$(call cmake_build,--target quillmere quillmere-convert quillmere_docs)
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
