#include "tree/record_statements.h"

#include <string_view>
#include <vector>

#include "records/failure.h"
#include "records/system_calls.h"
#include "records/units.h"

namespace tree {
namespace {

// Passes every call on to the seam that was in use, except the writes to
// standard error, which it keeps. Puts the old seam back when it goes.
class ReportCapture final : public records::SystemCalls {
 public:
  ReportCapture() : next_(records::system_calls()) { records::use_system_calls(*this); }
  ~ReportCapture() override { records::use_system_calls(next_); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  const std::string& report() const { return report_; }

  int open_existing(const char* path) override { return next_.open_existing(path); }
  int open_or_create(const char* path) override { return next_.open_or_create(path); }
  long read(int fd, void* buffer, std::size_t size) override { return next_.read(fd, buffer, size); }
  long write(int fd, const void* bytes, std::size_t size) override {
    if (fd != records::standard_error) return next_.write(fd, bytes, size);
    report_.append(static_cast<const char*>(bytes), size);
    return static_cast<long>(size);
  }
  int status(int fd, records::FileStatus& status) override { return next_.status(fd, status); }
  int cut(int fd, std::uint64_t length) override { return next_.cut(fd, length); }
  int close(int fd) override { return next_.close(fd); }
  const char* environment(const char* name) override { return next_.environment(name); }

 private:
  records::SystemCalls& next_;
  std::string report_;
};

// The lines of a report without their "? " marks: header, message and,
// unless closing the units failed, the statement.
std::vector<std::string_view> report_lines(std::string_view report) {
  std::vector<std::string_view> lines;
  while (!report.empty()) {
    std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    if (line.starts_with("? ")) line.remove_prefix(2);
    lines.push_back(line);
    report = end == std::string_view::npos ? std::string_view{} : report.substr(end + 1);
  }
  return lines;
}

std::string one_line(const std::string& file_name, std::string_view report) {
  std::vector<std::string_view> lines = report_lines(report);
  std::string message = file_name + ": ";
  if (lines.size() < 2) return message + "the record layer ended the run without a report";
  message += lines[1];
  if (lines.size() >= 3) message += ", at " + std::string(lines[2]);
  return message;
}

}  // namespace

std::string run_record_statements(const std::string& file_name, const std::function<void()>& statements) {
  ReportCapture capture;
  records::reset_record_layer();
  try {
    statements();
  } catch (const records::RunEnded&) {
    records::reset_record_layer();
    return one_line(file_name, capture.report());
  }
  // The statements close their own units; nothing is left to write out.
  records::close_all();
  records::reset_record_layer();
  return {};
}

}  // namespace tree
