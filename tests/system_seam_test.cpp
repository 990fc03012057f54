// Every call to the operating system goes through src/system: the sources
// of the other libraries and of the Python and R glue neither include a
// system header nor call the system directly, so that the seam stays the
// one place where calls can be counted, failed and kept alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A line that goes around the seam: a system header, a call in the global
// namespace to the system, or the environment read without it.
const std::regex around_the_seam(
    R"(#\s*include\s*<(sys/[a-z_]+|unistd|fcntl|dirent|poll|termios|pthread|signal)\.h>)"
    R"(|#\s*include\s*<csignal>)"
    R"(|(^|[^\w.>:])::(open|openat|read|write|pread|pwrite|close|stat|fstat|lstat|lseek|ftruncate|fsync)"
    R"(|unlink|rename|remove|flock|fcntl|mmap|munmap|madvise|sysconf|getrlimit|isatty|ioctl|dup|dup2)"
    R"(|pipe|sigaction|pthread_sigmask|raise)\s*\()"
    R"(|(^|[^\w.>:])(std::)?getenv\s*\()");

bool goes_around_the_seam(std::string line) {
  if (const std::size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
  return std::regex_search(line, around_the_seam);
}

TEST(SystemSeam, TellsALineThatGoesAroundItFromOneThatGoesThroughIt) {
  const struct {
    const char* line;
    bool around;
  } cases[] = {
      {"  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);", true},
      {"    const ssize_t got = ::read(fd_, buffer, size);", true},
      {"  if (::fstat(fd, &status) != 0) return;", true},
      {"  ::unlink(path_.c_str());", true},
      {"  void* m = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE, -1, 0);", true},
      {"#include <unistd.h>", true},
      {"#include <sys/stat.h>", true},
      {"#include <csignal>", true},
      {"  if (const char* text = std::getenv(\"UPGMA_TREE_PROGRESS_AFTER\")) {", true},
      {"  const int fd = calls.open_existing(path);", false},
      {"  const long got = system().read(fd_, buffer, size);", false},
      {"  in.read(buffer, size);", false},
      {"  calls_->write(fd, bytes, size);", false},
      {"  os::posix_system_calls().close(fd);", false},
      {"  std::erase(v, 0); auto end = std::remove(v.begin(), v.end(), 0);", false},
      {"// the record layer's ::open goes through the seam", false},
      {"#include \"system/system_calls.h\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(goes_around_the_seam(c.line), c.around) << c.line;
}

bool is_source(const fs::path& path) { return path.extension() == ".cpp" || path.extension() == ".h"; }

// The sources outside the seam: the libraries and programs of src/ but
// src/system, the Python module's glue, and the R package's glue (its
// folders are copies of src/ that an install from the checkout takes).
std::vector<fs::path> sources_outside_the_seam() {
  const fs::path root = UPGMA_SOURCE_DIR;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const fs::path relative = entry.path().lexically_relative(root / "src");
    if (*relative.begin() != "system" && entry.is_regular_file() && is_source(entry.path())) sources.push_back(entry.path());
  }
  for (const fs::path& glue : {root / "python" / "src", root / "rpackage" / "src"}) {
    for (const auto& entry : fs::directory_iterator(glue)) {
      if (entry.is_regular_file() && is_source(entry.path())) sources.push_back(entry.path());
    }
  }
  return sources;
}

TEST(SystemSeam, NoSourceOutsideItCallsTheSystem) {
  const std::vector<fs::path> sources = sources_outside_the_seam();
  ASSERT_GT(sources.size(), 50u) << "the sources were not found under " << UPGMA_SOURCE_DIR;
  std::string found;
  for (const fs::path& source : sources) {
    std::ifstream in(source);
    ASSERT_TRUE(in) << source;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (goes_around_the_seam(line)) found += source.string() + ":" + std::to_string(number) + ": " + line + "\n";
    }
  }
  EXPECT_EQ(found, "") << "calls to the system belong in src/system";
}

}  // namespace
