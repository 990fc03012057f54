// upgma-tree as a whole, in process: the input's first line is the command
// line (words split at blanks), the rest the matrix file m and, after a
// byte 0x1E, the labels file lab. Every run ends with status 0, 1 or 2 and
// its message; a run that succeeds writes no coordinate or number that is
// not finite. Words holding a '/' are passed over, so that every file
// named lies in the run's own folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tree/run_tree.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "broken promise: %s: %s\n", what, detail.c_str());
  std::abort();
}

// A folder of this process's own, removed when the process ends.
struct RunFolder {
  fs::path path = fs::temp_directory_path() / ("fuzz_tree_run." + std::to_string(::getpid()));
  RunFolder() { fs::create_directories(path); }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The current folder of one run; the fuzzer's own (where its corpus
// lies) comes back after it.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

void empty_folder(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

void write_file(const std::string& name, std::string_view content) {
  std::ofstream(name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The values of the attributes that hold coordinates and lengths in the
// picture, and every number of the linkage and cophenetic tables, must be
// finite: "nan" or "inf" there is a broken picture or table.
void check_finite_text(const fs::path& path, std::string_view text) {
  const std::string name = path.filename().string();
  if (name.ends_with(".svg")) {
    for (std::string_view attribute : {" d=\"", " x=\"", " y=\"", " x1=\"", " x2=\"", " y1=\"", " y2=\"",
                                       " width=\"", " height=\"", " font-size=\""}) {
      for (std::size_t at = text.find(attribute); at != std::string_view::npos; at = text.find(attribute, at + 1)) {
        const std::size_t start = at + attribute.size();
        const std::string_view value = text.substr(start, text.find('"', start) - start);
        if (value.find("nan") != std::string_view::npos || value.find("inf") != std::string_view::npos) {
          broken("a picture with a number that is not finite", name + ": " + std::string(value));
        }
      }
    }
  } else if (name == "z" || name.ends_with(".coph.txt")) {
    // The linkage matrix (named z by the seeds) and the cophenetic values
    // hold numbers only.
    if (text.find("nan") != std::string_view::npos || text.find("inf") != std::string_view::npos) {
      broken("a table with a number that is not finite", name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RunFolder folder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  std::vector<std::string> arguments = words_of(input.substr(0, line_end));
  for (const std::string& word : arguments) {
    if (word.find('/') != std::string::npos || word.find('\0') != std::string::npos) return 0;
  }
  const std::string_view files = input.substr(line_end + 1);
  const std::size_t separator = files.find('\x1e');
  const InFolder in_folder(folder.path);
  empty_folder(folder.path);
  write_file("m", files.substr(0, separator));
  if (separator != std::string_view::npos) write_file("lab", files.substr(separator + 1));

  std::ostringstream out, err;
  const int status = tree::run_tree(arguments, out, err);
  if (status != 0 && status != 1 && status != 2) broken("an exit status other than 0, 1 and 2", std::to_string(status));
  if (status != 0 && !err.str().starts_with("upgma-tree: ")) broken("a failure without its message", err.str());
  if (status == 0) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
      if (entry.is_regular_file()) check_finite_text(entry.path(), read_file(entry.path()));
    }
  }
  return 0;
}
