# Quillmere: `make run` and `make test` do all the set-up on Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test run bench clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/bin/quillmere

bench: build
	./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD)
