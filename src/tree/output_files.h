#pragma once
// Output files that appear all together or not at all.

#include <functional>
#include <string>
#include <vector>

namespace tree {

struct OutputFile {
  std::string path;
  std::string content;
};

// Writes each file under a temporary name beside it, runs `before_commit`
// (which may throw), then gives every file its name. On any failure no file
// of this call is left behind and DataError names the file that failed.
void write_outputs(const std::vector<OutputFile>& files, const std::function<void()>& before_commit);

}  // namespace tree
