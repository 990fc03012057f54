# The two commands of a new user:
#   make demo    builds build/upgma and runs it on an example (answers from the terminal;
#                make demo < examples/eurodist/answers.txt runs it unattended)
#   make check   builds everything and runs every test
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CHECK_SECONDS ?= 5
EXAMPLE ?= eurodist
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build program tree demo check test sanitize fuzz fuzz-build fuzz-check clean regenerate-examples bench bench-scale bench-sparse bench-page bench-ties r-package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests.
program:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma

# upgma-tree alone, without the tests; `make build` builds it too.
tree:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma-tree

demo: program
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/$(EXAMPLE)/MATRIX.DAT $(BUILD)/demo/
	cd $(BUILD)/demo && ../upgma
	@echo "--- $(BUILD)/demo/OUTPUT.txt:"
	@cat $(BUILD)/demo/OUTPUT.txt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

check: test sanitize fuzz-check

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test that met it. -O1
# keeps the reports exact and the build quick.
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DUPGMA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, with ASan and UBSan), each run for FUZZ_SECONDS
# from its seeds under fuzz/corpus/; `make check` gives each a short run.
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DUPGMA_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_CHECK_SECONDS)

# After a deliberate change of what a run writes: rewrites the expected
# OUTPUT.txt, CLUM.DAT and SORTED.DAT of every folder under examples/.
regenerate-examples: build
	sh examples/regenerate.sh $(BUILD)/upgma

# Whole runs timed against /bin/true and the floor program, then the
# micro-benchmarks (bench/run.sh; needs hyperfine, valgrind, time), then
# the Python module against fastcluster (bench/python_scale.py), then the
# scale table.
bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma_bench_programs
	bash bench/run.sh $(BUILD)
	@if cmake --build $(BUILD) --target help | grep -w _upgma >/dev/null; then \
	  cmake --build $(BUILD) -j $(JOBS) --target _upgma && /usr/bin/python3 bench/python_scale.py $(BUILD); \
	else echo "bench: $(BUILD) has no Python module (see the README's Python section): bench/python_scale.py skipped"; fi
	$(MAKE) bench-scale

# The R package: assembles build/r/upgma from rpackage/ and the folders of
# src/ that src/front_end_sources.txt names, with the version of VERSION, and
# builds the source package build/r/upgma_<version>.tar.gz (needs R).
# `R CMD INSTALL rpackage` installs it from the checkout instead.
r-package:
	sh rpackage/assemble.sh $(BUILD)/r

# The scale table (bench/scale.py): the clustering core with 1, 2, 4 and its
# own choice of threads against fastcluster and SciPy on 1,000 to 20,000
# things (needs python3-fastcluster and python3-scipy; SCALE_SIZES,
# SCALE_REPEATS, SCALE_THREAD_COUNTS, SCALE_LARGE=1 to add 50,000 things for
# the core alone, which needs 10 GB, and SCALE_ARGS such as
# "--plot FILE --markdown FILE"); with R and R's fastcluster
# (r-cran-fastcluster) also R's columns, from the package of `make r-package`
# installed in $(BUILD)/r-library. Then the distances between observations
# (bench/distances.py): upgma.pdist against SciPy's pdist, upgma.linkage of
# observations against fastcluster, and with R upgma::distances against
# stats::dist and vegan's vegdist (DISTANCES_ARGS such as "--memory 70000",
# which needs 10 GB).
bench-scale:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma_scale_driver
	@r_columns=; \
	if command -v Rscript >/dev/null && Rscript -e 'quit(status = !requireNamespace("fastcluster", quietly = TRUE))' 2>/dev/null; then \
	  sh rpackage/assemble.sh $(BUILD)/r >/dev/null && mkdir -p $(BUILD)/r-library && \
	  MAKEFLAGS=-j$(JOBS) R CMD INSTALL -l $(BUILD)/r-library $(BUILD)/r/upgma_*.tar.gz >$(BUILD)/r-library/install.log 2>&1 && \
	  r_columns="--r-library $(BUILD)/r-library" || \
	  { echo "bench-scale: the R package did not install (see $(BUILD)/r-library/install.log)"; exit 1; }; \
	else echo "bench-scale: R's columns left out (they need R with fastcluster: r-cran-fastcluster)"; fi; \
	/usr/bin/python3 bench/scale.py $(BUILD)/bench/upgma_scale_driver $$r_columns $(SCALE_ARGS); \
	cmake --build $(BUILD) -j $(JOBS) --target _upgma && \
	/usr/bin/python3 bench/distances.py $(BUILD) $$r_columns $(DISTANCES_ARGS)

# The reading table (bench/reading.py): upgma-tree's whole run on a condensed
# text and a csv of READING_THINGS things (10,000: 0.6 and 1.2 GB of text,
# made once in $(BUILD)/bench-reading) against the merges alone and
# pandas.read_csv (needs python3-pandas and python3-scipy); READING_ARGS
# such as "--baseline OTHER/upgma-tree --markdown FILE".
READING_THINGS ?= 10000
bench-reading:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma-tree upgma_scale_driver upgma_reading_driver
	/usr/bin/python3 bench/reading.py $(BUILD) --things $(READING_THINGS) $(READING_ARGS)

# upgma-tree on pairs files of clumpy points against Debian's mothur
# (bench/sparse.py; needs python3-scipy, mothur and GNU time). SPARSE_SIZES
# as THINGS:PAIRS,... (the target size is 1000000:100000000, which takes
# about 4 GB for the file's generation and 2 GB of disc); SPARSE_ARGS such
# as "--markdown FILE --mothur-seconds S".
SPARSE_SIZES ?= 20000:1000000,100000:1000000,100000:10000000,1000000:100000000
bench-sparse:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma-tree
	/usr/bin/python3 bench/sparse.py $(BUILD)/upgma-tree --sizes $(SPARSE_SIZES) --work $(BUILD)/bench-sparse $(SPARSE_ARGS)

# The dendrogram page of upgma-tree --html in headless chromium
# (bench/page.py; needs chromium, chromium-driver and python3-selenium):
# ready, a cut's redraw, pan and zoom frames a second, at PAGE_SIZES leaves;
# PAGE_ARGS such as "--markdown FILE".
PAGE_SIZES ?= 100000,1000000
bench-page:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma-tree
	/usr/bin/python3 bench/page.py $(BUILD)/upgma-tree --sizes $(PAGE_SIZES) --work $(BUILD)/bench-page $(PAGE_ARGS)

# The tie rule group against last on the dense and the sparse loop
# (bench/tie_rule_bench.cpp): TIE_SIZES things.
TIE_SIZES ?= 2000 5000
bench-ties:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target upgma_tie_rule_bench
	$(BUILD)/bench/upgma_tie_rule_bench $(TIE_SIZES)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
