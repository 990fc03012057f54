// A failure at every system call of a whole run.
//
// A clean run is made first; then, for every k, the same run in a fresh
// folder with its k-th system call failing. Each failing run is compared
// with a model of the record layer's calls built from the run's statement
// sequence and the buffering rules (8192-byte file blocks, write-through
// console records in pieces of at most 256 bytes, the cut after the first
// physical write, close_all oldest connection first). The model gives the
// exact calls, report, console and files of each failing run; on top of
// that the test states the promises themselves: one report naming the
// failing statement, files that hold a prefix of the clean run's records,
// every record finished before the failing statement kept, MATRIX.DAT
// unchanged, no later stage run, and no stale bytes behind new records
// unless the cut itself failed. The lock of the run's folder, taken by the
// first calls and given up by the last, changes nothing when it fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/failure_codes.h"
#include "records/records.h"
#include "support/harness.h"

namespace {

using harness::Op;

constexpr std::size_t file_block = 8192;
constexpr std::size_t console_piece = 256;
constexpr int console_unit = -1;
const std::string console_name = "*";  // the console in the model's call log
const std::string folder_name = ".";   // the folder a run locks
const std::vector<std::string> written_files = {"CLUM.DAT", "OUTPUT.txt", "SORTED.DAT"};

// ---------------------------------------------------------------------------
// The run's statements, in the order the stages make them.

enum class Kind { open, close, read, write };

struct Statement {
  Kind kind;
  int unit;          // console_unit for the console
  std::string file;  // opens only
  int records = 1;   // records written, or read
  int ends_run = 0;  // a layer code with which this read ends the run (bad input)
};

Statement open(int unit, const std::string& file) { return {Kind::open, unit, file}; }
Statement close(int unit) { return {Kind::close, unit, {}}; }
Statement read(int unit, int records = 1) { return {Kind::read, unit, {}, records}; }
Statement write(int unit, int records = 1) { return {Kind::write, unit, {}, records}; }

// "2000(4(20I3,/),20I3)": a record per 20 things, and an empty record after
// a multiple of 20 below 100.
int leaf_order_records(int n) { return (n + 19) / 20 + (n % 20 == 0 && n < 100 ? 1 : 0); }

// The statements of a whole run on n things; with `bad_row`, the read of
// that matrix row ends the run with `bad_code`.
std::vector<Statement> run_statements(int n, int bad_row = 0, int bad_code = 0) {
  const int pairs = n - 1;
  std::vector<Statement> s = {
      open(2, "CLUM.DAT"), open(3, "MATRIX.DAT"), open(7, "OUTPUT.txt"),
      write(console_unit), write(console_unit, 2), read(console_unit),  // banner, title prompt, title
      write(7), write(2),                                               // the title in both files
      write(console_unit), read(console_unit), write(2),                // count
      write(console_unit), read(console_unit), write(2),                // data kind
  };
  for (int row = 1; row <= n; ++row) {
    s.push_back(read(3));
    if (row == bad_row) {
      s.back().ends_run = bad_code;
      return s;
    }
  }
  for (int step = 1; step <= pairs; ++step) {
    s.push_back(write(7, 2));  // an empty record, then the report line
    s.push_back(write(2));
  }
  s.push_back(write(console_unit));
  s.push_back(close(2));
  s.push_back(close(3));
  // Leaf ordering.
  for (Statement t : {open(2, "SORTED.DAT"), open(3, "CLUM.DAT"), read(3), read(3), read(3), read(3, pairs),
                      write(2), write(2), write(2), write(2, pairs), write(2, leaf_order_records(n)), close(2),
                      close(3)}) {
    s.push_back(t);
  }
  // Chart.
  for (Statement t : {open(3, "SORTED.DAT"), read(3), write(7, 3), read(3), read(3), read(3, pairs),
                      read(3, leaf_order_records(n)), write(7), write(7), write(7)}) {
    s.push_back(t);
  }
  for (int step = 1; step <= pairs; ++step) {
    s.push_back(write(7));  // stem row
    s.push_back(write(7));  // join row
  }
  for (Statement t : {write(console_unit, 2), close(3), close(7)}) s.push_back(t);
  return s;
}

// ---------------------------------------------------------------------------
// The model.

struct ModelCall {
  Op op;
  std::string file;
  std::size_t size = 0;  // asked (read), handed over (write), length (cut)
  long result = 0;       // reads: bytes delivered; opens: the sign tells
};

// Records of a file split at their CR LF ends, the CR LF kept.
std::vector<std::string> records_of(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    end = end == std::string::npos ? bytes.size() : end + 2;
    records.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return records;
}

std::string unit_name(int unit) { return unit == console_unit ? "*" : std::to_string(unit); }

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::open: return "OPEN";
    case Kind::close: return "CLOSE";
    case Kind::read: return "READ";
    case Kind::write: return "WRITE";
  }
  return "";
}


struct Outcome {
  int status = 0;
  std::string errors;
  std::string console;
  std::map<std::string, std::string> files;  // every file that exists afterwards
  std::vector<ModelCall> calls;
  // Filled in by the model for a failing run:
  std::optional<std::size_t> failing_statement;     // none: while closing for a report
  std::map<std::string, std::size_t> finished_before;  // bytes of records finished before it
  std::set<std::string> failing_call_files;          // the file the failing call was made on
  std::set<std::string> may_keep_stale;              // files whose first write or cut did not complete
};

struct RunInput {
  std::map<std::string, std::string> files;  // the folder before the run
  std::string console_input;
};

class RunModel {
 public:
  // `clean` supplies the bytes of every record each statement finishes.
  RunModel(const RunInput& input, const Outcome& clean, std::optional<std::size_t> fail_at, int fail_errno)
      : disk_(input.files), console_input_(input.console_input), fail_at_(fail_at), fail_errno_(fail_errno) {
    for (const auto& [file, bytes] : clean.files) records_[file] = records_of(bytes);
    records_[console_name] = records_of(clean.console);
  }

  // The run holds the lock of its folder from before its first statement
  // to after its report; a folder that cannot be opened or locked changes
  // nothing else.
  Outcome run(const std::vector<Statement>& statements) {
    const bool folder_open = attempt(Op::open_folder, folder_name, 0, 1);
    if (folder_open) attempt(Op::lock, folder_name);
    run_statements(statements);
    if (folder_open) attempt(Op::close, folder_name);
    return finish();
  }

 private:
  void run_statements(const std::vector<Statement>& statements) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
      const Statement& statement = statements[i];
      finished_at_statement_start_ = finished_;
      try {
        execute(statement);
      } catch (const Failure& failure) {
        outcome_.failing_statement = i;
        outcome_.finished_before = finished_at_statement_start_;
        report(failure.code, kind_name(statement.kind) + std::string("(UNIT=") + unit_name(statement.unit) + ",...");
        return;
      }
    }
    if (int failure = close_all(); failure != 0) {
      outcome_.status = -1;
      outcome_.errors = harness::report_of_code(failure);
    }
  }

  struct Failure {
    int code;
  };
  struct Connection {
    int unit = 0;
    std::string file;
    std::string held;  // output bytes not yet handed over
    std::size_t written = 0;
    bool cut_pending = true;
    std::size_t read_offset = 0;   // input: bytes taken from the file
    std::size_t buffer_left = 0;   // input: bytes of the last read not yet consumed
  };

  // Logs a call; false when it is the call made to fail.
  bool attempt(Op op, const std::string& file, std::size_t size = 0, long result = 0) {
    const bool fails = fail_at_ && *fail_at_ == outcome_.calls.size();
    outcome_.calls.push_back({op, file, size, fails ? -fail_errno_ : result});
    if (fails) outcome_.failing_call_files.insert(file);
    return !fails;
  }
  void require(bool done) {
    if (!done) throw Failure{fail_errno_};
  }

  Connection& connection(int unit) {
    for (Connection& c : table_) {
      if (c.unit == unit) return c;
    }
    throw std::logic_error("statement on a unit that is not open");
  }

  void execute(const Statement& s) {
    switch (s.kind) {
      case Kind::open: open_unit(s.unit, s.file); break;
      case Kind::close: close_unit(s.unit); break;
      case Kind::read:
        for (int r = 0; r < s.records; ++r) take_record(s.unit);
        if (s.ends_run != 0) throw Failure{s.ends_run};
        break;
      case Kind::write:
        for (int r = 0; r < s.records; ++r) finish_record(s.unit);
        break;
    }
  }

  void open_unit(int unit, const std::string& file) {
    const bool exists = disk_.count(file) != 0;
    // The probe only tells new from existing files, which changes nothing
    // for an open that creates without truncating: its failure is harmless.
    if (attempt(Op::open_existing, file, 0, exists ? 1 : -ENOENT) && exists) attempt(Op::close, file);
    require(attempt(Op::open_or_create, file, 0, 1));
    disk_[file];  // created empty when missing
    if (!attempt(Op::status, file)) {
      attempt(Op::close, file);
      throw Failure{fail_errno_};
    }
    Connection c;
    c.unit = unit;
    c.file = file;
    table_.push_back(c);
  }

  void finish_record(int unit) {
    std::vector<std::string>& source = records_[unit == console_unit ? console_name : connection(unit).file];
    if (next_record_[&source] >= source.size()) throw std::logic_error("model ran out of records");
    const std::string record = source[next_record_[&source]++];
    if (unit == console_unit) {
      // Write-through: the record leaves at once, in pieces of at most 256.
      for (std::size_t at = 0; at < record.size(); at += console_piece) {
        std::string piece = record.substr(at, console_piece);
        require(attempt(Op::write, console_name, piece.size(), static_cast<long>(piece.size())));
        outcome_.console += piece;
      }
      return;
    }
    Connection& c = connection(unit);
    finished_[c.file] += record.size();
    // A full buffer goes out before the rest of the record comes in; a
    // failure there ends the statement with the rest never buffered.
    for (std::size_t at = 0; at < record.size();) {
      const std::size_t part = std::min(file_block - c.held.size(), record.size() - at);
      c.held += record.substr(at, part);
      at += part;
      if (c.held.size() == file_block) {
        std::string block;
        block.swap(c.held);
        write_out(c, block);
      }
    }
  }

  // A physical write; after the first one the file is cut to what this
  // connection has written.
  void write_out(Connection& c, const std::string& bytes) {
    if (!attempt(Op::write, c.file, bytes.size(), static_cast<long>(bytes.size()))) {
      stale_unless_cut_.insert(c.file);
      throw Failure{fail_errno_};
    }
    std::string& content = disk_[c.file];
    if (content.size() < c.written + bytes.size()) content.resize(c.written + bytes.size());
    content.replace(c.written, bytes.size(), bytes);
    c.written += bytes.size();
    if (!c.cut_pending) return;
    c.cut_pending = false;
    stale_unless_cut_.insert(c.file);
    require(attempt(Op::status, c.file));
    if (content.size() > c.written) {
      require(attempt(Op::cut, c.file, c.written));
      content.resize(c.written);
    }
    stale_unless_cut_.erase(c.file);
    cut_done_.insert(c.file);
  }

  void take_record(int unit) {
    const bool console = unit == console_unit;
    const std::size_t block = console ? console_piece : file_block;
    std::size_t& offset = console ? console_offset_ : connection(unit).read_offset;
    std::size_t& left = console ? console_left_ : connection(unit).buffer_left;
    const std::string& bytes = console ? console_input_ : disk_[connection(unit).file];
    const std::string file = console ? console_name : connection(unit).file;
    for (;;) {
      if (left == 0) {
        const std::size_t got = std::min(block, bytes.size() - offset);
        require(attempt(Op::read, file, block, static_cast<long>(got)));
        if (got == 0) throw std::logic_error("model read past the end");
        left = got;
      }
      const std::size_t buffer_start = offset;
      const std::size_t line_end = bytes.find('\n', buffer_start);
      if (line_end != std::string::npos && line_end < buffer_start + left) {
        left -= line_end + 1 - buffer_start;
        offset = line_end + 1;
        return;
      }
      offset += left;
      left = 0;
    }
  }

  // Removes the connection, then writes out what it holds and closes it;
  // returns the first error.
  int disconnect(std::size_t index) {
    Connection c = table_[index];
    table_.erase(table_.begin() + static_cast<std::ptrdiff_t>(index));
    int failure = 0;
    if (!c.held.empty()) {
      try {
        write_out(c, c.held);
      } catch (const Failure& f) {
        failure = f.code;
      }
    }
    if (!attempt(Op::close, c.file) && failure == 0) failure = fail_errno_;
    return failure;
  }

  void close_unit(int unit) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      if (table_[i].unit == unit) {
        if (int failure = disconnect(i); failure != 0) throw Failure{failure};
        return;
      }
    }
  }

  int close_all() {
    int first = 0;
    while (!table_.empty()) {
      int failure = disconnect(0);
      if (first == 0) first = failure;
    }
    return first;
  }

  void report(int code, const std::string& statement_line) {
    outcome_.status = -1;
    if (int closing = close_all(); closing != 0) {
      outcome_.failing_statement.reset();
      outcome_.errors = harness::report_of_code(closing);
    } else {
      outcome_.errors = harness::report_of_code(code, statement_line);
    }
  }

  Outcome finish() {
    outcome_.files = disk_;
    outcome_.may_keep_stale = stale_unless_cut_;
    for (const std::string& file : written_files) {
      // A connection that never wrote a byte leaves the old content whole.
      if (disk_.count(file) && cut_done_.count(file) == 0) outcome_.may_keep_stale.insert(file);
    }
    return outcome_;
  }

  std::map<std::string, std::string> disk_;
  std::string console_input_;
  std::optional<std::size_t> fail_at_;
  int fail_errno_;
  std::map<std::string, std::vector<std::string>> records_;
  std::map<const std::vector<std::string>*, std::size_t> next_record_;
  std::vector<Connection> table_;
  std::size_t console_offset_ = 0;
  std::size_t console_left_ = 0;
  std::map<std::string, std::size_t> finished_;
  std::map<std::string, std::size_t> finished_at_statement_start_;
  std::set<std::string> stale_unless_cut_;
  std::set<std::string> cut_done_;
  Outcome outcome_;
};

// ---------------------------------------------------------------------------
// Real runs.

// A realistic errno for the kind of call: an open meets a denied access or
// a directory, a write or cut a full disk, anything else an I/O error.
int errno_for(Op op, std::size_t k) {
  switch (op) {
    case Op::open_existing:
    case Op::open_or_create: return k % 2 == 0 ? EACCES : EISDIR;
    case Op::write:
    case Op::cut: return ENOSPC;
    case Op::open_folder: return EACCES;
    case Op::lock: return ENOLCK;  // a file system without locks
    default: return EIO;
  }
}

std::string describe(const ModelCall& call) {
  static const char* names[] = {"open_existing", "open_or_create", "read", "write", "status",
                                 "cut",           "close",          "open_folder", "lock"};
  return std::string(names[static_cast<int>(call.op)]) + " " + call.file + " " + std::to_string(call.size);
}

// The recorded calls with descriptors turned back into file names.
std::vector<ModelCall> named_calls(const std::vector<harness::Call>& calls) {
  std::map<long, std::string> file_of = {{os::standard_input, console_name},
                                         {os::standard_output, console_name}};
  std::vector<ModelCall> named;
  for (const harness::Call& call : calls) {
    ModelCall m{call.op, {}, call.size, call.result};
    if (call.op == Op::open_existing || call.op == Op::open_or_create || call.op == Op::open_folder) {
      m.file = call.path;
      if (call.result >= 0) file_of[call.result] = call.path;
    } else {
      m.file = file_of.count(call.fd) ? file_of[call.fd] : "?";
    }
    named.push_back(m);
  }
  return named;
}

void expect_same_files(const std::map<std::string, std::string>& expected,
                       const std::map<std::string, std::string>& actual) {
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(actual.count(name), 1u) << "missing";
    EXPECT_TRUE(actual.at(name) == bytes) << harness::first_difference(bytes, actual.at(name));
  }
  EXPECT_EQ(actual.size(), expected.size()) << "other files exist";
}

struct Observed {
  harness::RunResult run;
  std::map<std::string, std::string> files;
};

Observed run_in_folder(const RunInput& input, std::optional<std::size_t> fail_at, int fail_errno) {
  harness::ScratchFolder folder;
  for (const auto& [name, bytes] : input.files) folder.write(name, bytes);
  Observed observed;
  observed.run = harness::run_in_process(input.console_input, [&](harness::RecordingSystem& system) {
    system.fail_at = fail_at;
    system.fail_errno = fail_errno;
  });
  for (const char* name : {"CLUM.DAT", "MATRIX.DAT", "OUTPUT.txt", "SORTED.DAT"}) {
    if (folder.exists(name)) observed.files[name] = folder.read(name);
  }
  return observed;
}

std::string listing(const std::vector<ModelCall>& calls) {
  std::string text;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    text += std::to_string(i) + " " + describe(calls[i]) + " -> " + std::to_string(calls[i].result) + "\n";
  }
  return text;
}

void expect_same_calls(const std::vector<ModelCall>& expected, const std::vector<harness::Call>& recorded) {
  std::vector<ModelCall> actual = named_calls(recorded);
  ASSERT_EQ(actual.size(), expected.size()) << "the run made other calls than the model\nexpected:\n"
                                            << listing(expected) << "made:\n"
                                            << listing(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i) + ": " + describe(expected[i]));
    EXPECT_EQ(actual[i].op, expected[i].op);
    EXPECT_EQ(actual[i].file, expected[i].file);
    if (expected[i].op == Op::read || expected[i].op == Op::write || expected[i].op == Op::cut) {
      EXPECT_EQ(actual[i].size, expected[i].size);
    }
    if (expected[i].op == Op::read) {
      EXPECT_EQ(actual[i].result, expected[i].result);
    } else {
      EXPECT_EQ(actual[i].result >= 0, expected[i].result >= 0);
    }
  }
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The promises of a run that failed at one call, stated on their own.
void expect_failure_promises(const Observed& seen, const Outcome& model, const Outcome& clean,
                             const RunInput& input) {
  // One report: three lines naming a statement, or two while closing.
  const std::string& errors = seen.run.errors;
  const std::size_t lines = static_cast<std::size_t>(std::count(errors.begin(), errors.end(), '\n'));
  EXPECT_EQ(lines, model.failing_statement ? 3u : 2u) << errors;
  EXPECT_TRUE(starts_with(errors, "? System Error:\n? ") || starts_with(errors, "? upgma Runtime Error:\n? "))
      << errors;
  EXPECT_TRUE(seen.files.at("MATRIX.DAT") == input.files.at("MATRIX.DAT")) << "MATRIX.DAT changed";
  EXPECT_TRUE(starts_with(clean.console, seen.run.console)) << "the console holds a prefix of the clean run's";
  for (const std::string& file : written_files) {
    SCOPED_TRACE(file);
    if (seen.files.count(file) == 0) continue;
    const std::string& actual = seen.files.at(file);
    const std::string& old_bytes = input.files.count(file) ? input.files.at(file) : std::string();
    const std::string& full = clean.files.at(file);
    // The new bytes: the longest prefix of the clean run's file.
    std::size_t fresh = 0;
    while (fresh < actual.size() && fresh < full.size() && actual[fresh] == full[fresh]) ++fresh;
    if (model.may_keep_stale.count(file)) {
      const std::string behind = actual.substr(fresh);
      EXPECT_TRUE(behind.empty() || (old_bytes.size() > fresh && behind == old_bytes.substr(fresh)))
          << "behind the new bytes only the old content may stand";
    } else {
      EXPECT_EQ(fresh, actual.size()) << "nothing of the old content is left behind the new records";
    }
    const bool hit = model.failing_call_files.count(file) != 0;
    if (!hit && model.failing_statement && model.finished_before.count(file)) {
      EXPECT_GE(fresh, model.finished_before.at(file)) << "a record finished before the failing statement is lost";
    }
  }
}

struct Case {
  const char* name;
  RunInput input;
  std::vector<Statement> statements;
};

// Runs the sweep; returns the number of injected failures checked.
std::size_t sweep(const Case& c) {
  SCOPED_TRACE(c.name);
  Observed clean_run = run_in_folder(c.input, std::nullopt, 0);
  Outcome clean;
  clean.status = clean_run.run.status;
  clean.console = clean_run.run.console;
  clean.errors = clean_run.run.errors;
  clean.files = clean_run.files;
  Outcome clean_model = RunModel(c.input, clean, std::nullopt, 0).run(c.statements);
  {
    SCOPED_TRACE("clean run");
    EXPECT_EQ(clean.status, clean_model.status);
    EXPECT_EQ(clean.errors, clean_model.errors);
    expect_same_calls(clean_model.calls, clean_run.run.calls);
    expect_same_files(clean_model.files, clean.files);
  }
  if (::testing::Test::HasFailure()) return 0;

  std::size_t checked = 0;
  for (std::size_t k = 0; k < clean_model.calls.size(); ++k) {
    const ModelCall& target = clean_model.calls[k];
    const int fail_errno = errno_for(target.op, k);
    SCOPED_TRACE("failing call " + std::to_string(k) + ": " + describe(target) + " with " +
                 std::strerror(fail_errno));
    Observed seen = run_in_folder(c.input, k, fail_errno);
    Outcome model = RunModel(c.input, clean, k, fail_errno).run(c.statements);
    EXPECT_EQ(seen.run.status, model.status);
    EXPECT_EQ(seen.run.errors, model.errors);
    EXPECT_EQ(seen.run.console, model.console);
    expect_same_calls(model.calls, seen.run.calls);
    expect_same_files(model.files, seen.files);
    if (model.status != clean.status || model.errors != clean.errors) {
      expect_failure_promises(seen, model, clean, c.input);
    } else {
      // Only the existence probe of an open, and the lock of the folder,
      // may fail without consequence.
      EXPECT_TRUE(target.op == Op::open_existing || target.file == folder_name ||
                  (target.op == Op::close && k > 0 && clean_model.calls[k - 1].op == Op::open_existing))
          << "a failing call left the run as if nothing had happened";
      expect_same_files(clean.files, seen.files);
    }
    ++checked;
    if (::testing::Test::HasFailure()) break;  // one broken k tells enough
  }
  return checked;
}

// ---------------------------------------------------------------------------
// Fixtures.

using harness::worked_matrix;
const std::string worked_answers = "Test run\n4\nDIS\n";

// A symmetric matrix of 100 things, each row on one line: distances of
// points scattered on a line, so that the run makes 99 ordinary merges.
std::string hundred_matrix() {
  std::uint32_t state = 12345;
  std::vector<long> position(101);
  for (int t = 1; t <= 100; ++t) {
    state = state * 1103515245u + 12345u;
    position[t] = static_cast<long>((state >> 8) % 100000);
  }
  std::string text;
  for (int r = 1; r <= 100; ++r) {
    for (int c = 1; c <= 100; ++c) {
      text += std::to_string(std::labs(position[r] - position[c]) / 10.0).substr(0, 7);
      text += c < 100 ? " " : "\n";
    }
  }
  return text;
}
const std::string hundred_answers = "One hundred things\n100\nDIS\n";

// Older files, longer than anything either run writes.
std::map<std::string, std::string> with_older_files(std::map<std::string, std::string> files) {
  std::string old_bytes;
  for (int line = 0; line < 4000; ++line) old_bytes += "older run, line " + std::to_string(line) + "\r\n";
  for (const std::string& file : written_files) files[file] = old_bytes;
  return files;
}

// Tells how many failures a sweep injected (every call of its runs).
void note_injected(std::size_t count) { std::printf("[ %zu injected failures checked ]\n", count); }

TEST(FaultInjection, EveryCallOfTheWorkedExample) {
  note_injected(sweep({"worked example", {{{"MATRIX.DAT", worked_matrix}}, worked_answers}, run_statements(4)}));
}

TEST(FaultInjection, EveryCallOfARunOnHundredThings) {
  note_injected(sweep({"100 things", {{{"MATRIX.DAT", hundred_matrix()}}, hundred_answers}, run_statements(100)}));
}

TEST(FaultInjection, EveryCallOfARunThatEndsInAReport) {
  // Row 3 holds a stray letter; failures while the units are then closed
  // replace the report with their own two lines.
  note_injected(sweep({"stray letter",
                       {{{"MATRIX.DAT", harness::stray_letter_matrix}}, worked_answers},
                       run_statements(4, 3, records::illegal_character)}));
}

TEST(FaultInjection, EveryCallWithOlderLongerFiles) {
  note_injected(sweep({"worked example over older files",
                       {with_older_files({{"MATRIX.DAT", worked_matrix}}), worked_answers},
                       run_statements(4)}));
  note_injected(sweep({"100 things over older files",
                       {with_older_files({{"MATRIX.DAT", hundred_matrix()}}), hundred_answers},
                       run_statements(100)}));
}

// A unit still open when the run ends: a failure while it is written out
// and closed is recorded without a statement (the two-line report).
TEST(FaultInjection, UnitLeftOpenAtTheEndOfTheRun) {
  const records::ParsedLayout layout = records::parse_layout("(A4)");
  for (Op op : {Op::write, Op::status, Op::close}) {
    SCOPED_TRACE(static_cast<int>(op));
    harness::ScratchFolder folder;
    harness::Session session;
    session.layer.open_unit(9, "LEFT.DAT");
    session.layer.begin_write(records::unit(9), layout);
    session.layer.write_item(records::Word::of("left"));
    session.layer.end_write();
    const std::size_t closing_calls = session.system.calls.size();
    const int fail_errno = op == Op::write ? ENOSPC : EIO;
    session.system.fail_at = closing_calls + (op == Op::write ? 0 : op == Op::status ? 1 : 2);
    session.system.fail_errno = fail_errno;
    EXPECT_THROW(session.layer.end_run(), records::StatementFailed);
    ASSERT_TRUE(session.layer.failure());
    EXPECT_EQ(session.layer.failure()->kind, records::FailureKind::system);
    EXPECT_EQ(session.layer.failure()->code, fail_errno);
    EXPECT_FALSE(session.layer.failure()->statement);
    ASSERT_GT(session.system.calls.size(), *session.system.fail_at);
    EXPECT_EQ(session.system.calls[*session.system.fail_at].op, op);
    EXPECT_EQ(folder.read("LEFT.DAT"), op == Op::write ? "" : "left\r\n");
  }
}

}  // namespace
