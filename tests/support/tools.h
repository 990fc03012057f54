#pragma once
// The tools some tests run besides the programs (linters, renderers, R,
// Python with numpy and SciPy), and what a test does when one is missing.
// On a developer's machine it is skipped, naming the Debian package; in CI
// (the environment variable CI set, and not "0" or "false") a missing tool
// is a missing install step, so there the test fails instead.

#include <gtest/gtest.h>

#include <string>

namespace tools {

bool command_exists(const std::string& name);
// Whether /usr/bin/python3 imports `modules` ("numpy, scipy").
bool python_imports(const std::string& modules);
// Whether Rscript runs and has the R package.
bool r_has_package(const std::string& package);
bool in_ci();

// For a part of a test that needs a tool: whether it is there. When it is
// not, the part is left out, and in CI that is a failure of the test.
bool available_or_fail_in_ci(bool available, const std::string& what);

}  // namespace tools

// Skips the test (fails it, in CI) unless `available`; `what` names the
// tool and its Debian package.
#define NEEDS_TOOL(available, what)                      \
  do {                                                   \
    if (!(available)) {                                  \
      if (::tools::in_ci()) FAIL() << "CI lacks " << what; \
      GTEST_SKIP() << "needs " << what;                  \
    }                                                    \
  } while (false)
