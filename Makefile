# The two commands of a new user:
#   make demo    builds build/upgma and runs it on an example (answers from the terminal;
#                make demo < examples/eurodist/answers.txt runs it unattended)
#   make check   builds everything and runs every test
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
EXAMPLE ?= eurodist
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo check test sanitize clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/$(EXAMPLE)/MATRIX.DAT $(BUILD)/demo/
	cd $(BUILD)/demo && ../upgma
	@echo "--- $(BUILD)/demo/OUTPUT.txt:"
	@cat $(BUILD)/demo/OUTPUT.txt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

check: test

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
