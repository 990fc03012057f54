/*
 * Answers whether a tool, Python module or R package is present by running a shell command and
 * looking only at its exit status, and turns a missing one into a test failure in CI.
 */
#include "support/tools.h"

#include <cstdlib>
#include <string_view>

namespace tools {
namespace {

bool succeeds(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

}  // namespace

bool command_exists(const std::string& name) { return succeeds("command -v " + name); }

bool python_imports(const std::string& modules) { return succeeds("/usr/bin/python3 -c 'import " + modules + "'"); }

bool r_has_package(const std::string& package) {
  // R's exit status is the negated answer, so a loadable package gives 0, which counts as success.
  return command_exists("Rscript") &&
         succeeds("Rscript -e 'quit(status = !requireNamespace(\"" + package + "\", quietly = TRUE))'");
}

bool in_ci() {
  const char* value = std::getenv("CI");
  if (value == nullptr) return false;
  const std::string_view setting = value;
  return !setting.empty() && setting != "0" && setting != "false";
}

bool available_or_fail_in_ci(bool available, const std::string& what) {
  if (!available && in_ci()) ADD_FAILURE() << "CI lacks " << what;
  return available;
}

}  // namespace tools
