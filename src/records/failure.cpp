#include "records/failure.h"

#include <cstring>
#include <initializer_list>

#include "records/connection.h"
#include "records/failure_codes.h"
#include "records/input_record.h"
#include "records/statement.h"
#include "records/system_calls.h"

namespace records {
namespace {

// The first word of the layer's own failure title.
constexpr std::string_view layer_title = "upgma Runtime Error:";
constexpr std::string_view system_title = "System Error:";

// The report is built in a fixed buffer and written with one call, so that
// making it needs no storage that could fail to be had.
class ReportBuffer {
 public:
  // One line of the report: "? ", the parts, a line feed alone.
  void line(std::initializer_list<std::string_view> parts) {
    add("? ");
    for (std::string_view part : parts) add(part);
    add("\n");
  }
  void write_out() const {
    std::size_t done = 0;
    while (done < length_) {
      long put = system_calls().write(standard_error, text_ + done, length_ - done);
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

// Header and message lines of a failure code.
void add_code_lines(ReportBuffer& report, int code) {
  if (code >= 10000) {
    report.line({layer_title});
    report.line({layer_message(code)});
  } else {
    report.line({system_title});
    report.line({std::strerror(code)});
  }
}

void add_statement_line(ReportBuffer& report, StatementKind kind, UnitId unit) {
  char number[16];
  std::string_view designation = "*";
  if (!unit.console) {
    std::size_t length = 0;
    long long value = unit.number;
    bool negative = value < 0;
    unsigned long long magnitude = negative ? static_cast<unsigned long long>(-value) : value;
    char digits[16];
    std::size_t count = 0;
    do digits[count++] = static_cast<char>('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    if (negative) number[length++] = '-';
    while (count > 0) number[length++] = digits[--count];
    designation = std::string_view(number, length);
  }
  report.line({kind_name(kind), "(UNIT=", designation, ",..."});
}

// Closes everything; when that itself fails, the failure of the closing is
// what the report tells (header and message only).
[[noreturn]] void close_and_report(const ReportBuffer& report) {
  int closing_failure = close_all();
  if (closing_failure != 0) {
    ReportBuffer closing;
    add_code_lines(closing, closing_failure);
    closing.write_out();
  } else {
    report.write_out();
  }
  throw RunEnded{-1};
}

}  // namespace

StatementContext& current_statement() {
  static StatementContext statement;
  return statement;
}

void report_failure(int code, StatementKind kind, UnitId unit) {
  ReportBuffer report;
  add_code_lines(report, code);
  add_statement_line(report, kind, unit);
  close_and_report(report);
}

void report_program_failure(std::string_view message, StatementKind kind, UnitId unit) {
  ReportBuffer report;
  report.line({layer_title});
  report.line({message});
  add_statement_line(report, kind, unit);
  close_and_report(report);
}

void end_run() {
  int closing_failure = close_all();
  forget_tab_size();
  if (closing_failure != 0) {
    ReportBuffer report;
    add_code_lines(report, closing_failure);
    report.write_out();
    throw RunEnded{-1};
  }
  throw RunEnded{0};
}

void reset_record_layer() {
  forget_units();
  forget_tab_size();
}

}  // namespace records
