#include "records/failure_report.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "records/editors.h"

namespace records {
namespace {

// The first word of the layer's own failure title.
constexpr std::string_view layer_title = "upgma Runtime Error:";
constexpr std::string_view system_title = "System Error:";

class ReportBuffer {
 public:
  // One line of the report: "? ", the parts, a line feed alone.
  void line(std::initializer_list<std::string_view> parts) {
    add("? ");
    for (std::string_view part : parts) add(part);
    add("\n");
  }
  void write_out(os::SystemCalls& calls) const {
    std::size_t done = 0;
    while (done < length_) {
      long put = calls.write(os::standard_error, text_ + done, length_ - done);
      if (put <= 0) return;  // a lost report still ends the run with status -1
      done += static_cast<std::size_t>(put);
    }
  }

 private:
  void add(std::string_view part) {
    std::size_t room = sizeof text_ - length_;
    std::size_t count = part.size() < room ? part.size() : room;
    std::memcpy(text_ + length_, part.data(), count);
    length_ += count;
  }

  char text_[1024];
  std::size_t length_ = 0;
};

std::string_view kind_name(StatementKind kind) {
  switch (kind) {
    case StatementKind::open: return "OPEN";
    case StatementKind::close: return "CLOSE";
    case StatementKind::read: return "READ";
    case StatementKind::write: return "WRITE";
  }
  return "";
}

}  // namespace

void write_failure_report(const Failure& failure, os::SystemCalls& calls) {
  ReportBuffer report;
  report.line({failure.kind == FailureKind::program ? layer_title : system_title});
  report.line({failure.message});
  if (failure.statement) {
    // The unit number in decimal without blanks; eleven columns hold any.
    constexpr int widest = 11;
    char field[widest];
    std::string_view designation = "*";
    if (!failure.statement->unit.console) {
      edit_integer(failure.statement->unit.number, widest, field);
      designation = std::string_view(field, widest);
      designation.remove_prefix(designation.find_first_not_of(' '));
    }
    report.line({kind_name(failure.statement->kind), "(UNIT=", designation, ",..."});
  }
  report.write_out(calls);
}

}  // namespace records
