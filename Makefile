# Thin wrappers: every target installs what is missing, builds, then does its one thing.
BUILD  ?= build
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build run test bench fuzz preview format install deb clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the executable and what it loads (the tests and benchmarks wait for make test).
run:
	@scripts/deps.sh run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vorlin
	@scripts/run.sh $(BUILD)

test:
	@scripts/deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/test.sh $(BUILD)

# Every fuzz target for five minutes; new inputs join the seed corpus in tests/fuzz/corpus.
fuzz:
	@scripts/deps.sh test
	@scripts/fuzz.sh $(BUILD) 300 merge

# The benchmarks run inside the test services, with the test packages.
bench: build
	@scripts/deps.sh test
	@scripts/bench.sh $(BUILD)

# The interface in an ordinary browser with demo data: http://127.0.0.1:5173/
preview: deps
	@cd ui && npx vite --host 127.0.0.1 --port 5173

# Rewrites the C++ and TypeScript the house formatters would change (make test fails on them).
format: deps
	@scripts/format.sh fix

# Installs under PREFIX (and DESTDIR when given): make install PREFIX=/usr DESTDIR=/tmp/root
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in the build folder: sudo apt install ./build/vorlin_*.deb
deb: build
	@scripts/deps.sh deb
	@scripts/deb.sh $(BUILD)

clean:
	rm -rf $(BUILD)
