#include "tree/output_files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tree/errors.h"

namespace tree {
namespace {

namespace fs = std::filesystem;

std::string temporary_path(const std::string& path) { return path + ".partial"; }

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Writes `content` under the temporary name of `path`; a failure names
// `path` and the system's reason.
void write_temporary(const std::string& path, const std::string& content) {
  errno = 0;
  std::ofstream out(temporary_path(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    std::string reason = errno != 0 ? std::generic_category().message(errno) : "cannot be written";
    throw DataError{path + ": " + reason};
  }
}

}  // namespace

void write_outputs(const std::vector<OutputFile>& files, const std::function<void()>& before_commit) {
  std::size_t written = 0;
  std::size_t named = 0;
  try {
    for (const OutputFile& file : files) {
      // A folder in the way would only show when the file is named.
      if (fs::is_directory(file.path)) throw DataError{file.path + ": is a folder"};
    }
    for (; written < files.size(); ++written) write_temporary(files[written].path, files[written].content);
    before_commit();
    for (; named < files.size(); ++named) {
      std::error_code error;
      fs::rename(temporary_path(files[named].path), files[named].path, error);
      if (error) throw DataError{files[named].path + ": " + error.message()};
    }
  } catch (...) {
    for (std::size_t k = 0; k < named; ++k) remove_quietly(files[k].path);
    for (std::size_t k = named; k < files.size() && k <= written; ++k) remove_quietly(temporary_path(files[k].path));
    throw;
  }
}

}  // namespace tree
