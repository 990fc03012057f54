// The system calls of a whole run on 100 things, as the recording seam saw
// them: files move in 8192-byte blocks, the console record by record, and
// nothing goes to or comes from the system a few bytes at a time; the run
// holds the lock of its folder from its first call to its last.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using harness::Call;
using harness::Op;

constexpr std::size_t file_block = 8192;
constexpr std::size_t console_block = 256;

// 100 things with distinct dissimilarities, one row per line: about 50 KB,
// so the matrix takes several blocks and ends inside one.
std::string matrix_of_100() {
  std::string text;
  for (int r = 1; r <= 100; ++r) {
    for (int c = 1; c <= 100; ++c) {
      int low = r < c ? r : c, high = r < c ? c : r;
      int tenths = r == c ? 0 : 10 + high * (high - 1) / 2 + low;
      text += std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (c < 100 ? " " : "\n");
    }
  }
  return text;
}

// The reads and writes made through one opening of a file, from its open
// to its close.
struct Connection {
  std::string path;
  std::vector<Call> reads;
  std::vector<Call> writes;
};

std::vector<Connection> file_connections(const std::vector<Call>& calls) {
  std::vector<Connection> connections;
  std::map<int, std::size_t> open;  // descriptor -> connection
  for (const Call& call : calls) {
    if (call.op == Op::open_or_create && call.result >= 0) {
      open[static_cast<int>(call.result)] = connections.size();
      connections.push_back(Connection{call.path, {}, {}});
    } else if (call.op == Op::close) {
      open.erase(call.fd);
    } else if ((call.op == Op::read || call.op == Op::write) && open.count(call.fd)) {
      Connection& connection = connections[open[call.fd]];
      (call.op == Op::read ? connection.reads : connection.writes).push_back(call);
    }
  }
  return connections;
}

std::size_t blocks_for(std::size_t bytes) { return (bytes + file_block - 1) / file_block; }

class RunOn100Things : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("MATRIX.DAT", matrix_of_100());
    run_ = harness::run_in_process("Block sizes\n100\nDIS\n");
    ASSERT_EQ(run_.status, 0) << run_.errors;
    connections_ = file_connections(run_.calls);
  }

  std::size_t size_of(const std::string& name) const {
    return static_cast<std::size_t>(std::filesystem::file_size(scratch_.path() / name));
  }

  std::vector<Call> console_calls(Op op, int fd) const {
    std::vector<Call> found;
    for (const Call& call : run_.calls) {
      if (call.op == op && call.fd == fd) found.push_back(call);
    }
    return found;
  }

  harness::ScratchFolder scratch_;
  harness::RunResult run_;
  std::vector<Connection> connections_;
};

// Every written file: ceil(bytes / 8192) writes, each full block exactly
// 8192 bytes, only the last one shorter.
TEST_F(RunOn100Things, FilesAreWrittenInWholeBlocks) {
  std::map<std::string, int> writing_connections;
  for (const Connection& connection : connections_) {
    if (connection.writes.empty()) continue;
    ++writing_connections[connection.path];
    SCOPED_TRACE(connection.path);
    const std::size_t bytes = size_of(connection.path);
    ASSERT_EQ(connection.writes.size(), blocks_for(bytes));
    for (std::size_t k = 0; k + 1 < connection.writes.size(); ++k) EXPECT_EQ(connection.writes[k].size, file_block);
    EXPECT_EQ(connection.writes.back().size, bytes - file_block * (connection.writes.size() - 1));
  }
  // OUTPUT.txt spans the first stage and the chart on one connection; it
  // must come to more than one block for the rule above to bite.
  EXPECT_EQ(writing_connections, (std::map<std::string, int>{{"CLUM.DAT", 1}, {"OUTPUT.txt", 1}, {"SORTED.DAT", 1}}));
  EXPECT_GT(size_of("OUTPUT.txt"), 2 * file_block);
}

// Every file read (the matrix, then the merge history twice) is read once
// through in requests of 8192 bytes, and no further than its end.
TEST_F(RunOn100Things, FilesAreReadInWholeBlocks) {
  std::vector<std::string> read_files;
  for (const Connection& connection : connections_) {
    if (connection.reads.empty()) continue;
    read_files.push_back(connection.path);
    SCOPED_TRACE(connection.path);
    const std::size_t bytes = size_of(connection.path);
    EXPECT_EQ(connection.reads.size(), blocks_for(bytes));
    std::size_t delivered = 0;
    for (const Call& read : connection.reads) {
      EXPECT_EQ(read.size, file_block);
      delivered += static_cast<std::size_t>(read.result);
    }
    EXPECT_EQ(delivered, bytes);
  }
  EXPECT_EQ(read_files, (std::vector<std::string>{"MATRIX.DAT", "CLUM.DAT", "SORTED.DAT"}));
  EXPECT_GT(size_of("MATRIX.DAT"), 4 * file_block);
}

// The console: each record is one write of its characters and CR LF, so
// the user sees it at once; the answers are asked for 256 bytes at a time.
TEST_F(RunOn100Things, ConsoleGoesRecordByRecord) {
  std::vector<std::size_t> record_sizes;
  for (std::size_t start = 0, end; (end = run_.console.find("\r\n", start)) != std::string::npos; start = end + 2) {
    record_sizes.push_back(end + 2 - start);
  }
  std::vector<std::size_t> write_sizes;
  for (const Call& write : console_calls(Op::write, 1)) {
    EXPECT_LE(write.size, console_block);
    write_sizes.push_back(write.size);
  }
  EXPECT_EQ(write_sizes, record_sizes);
  EXPECT_GE(record_sizes.size(), 8u);  // banner, prompts, two closing lines

  const std::vector<Call> reads = console_calls(Op::read, 0);
  ASSERT_FALSE(reads.empty());
  for (const Call& read : reads) EXPECT_EQ(read.size, console_block);
}

// The folder is opened and locked before anything else and closed, which
// gives the lock up, after everything else.
TEST_F(RunOn100Things, HoldsTheLockOfItsFolderForTheWholeRun) {
  const std::vector<Call>& calls = run_.calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, Op::open_folder);
  EXPECT_EQ(calls[0].path, ".");
  ASSERT_GE(calls[0].result, 0);
  const int folder = static_cast<int>(calls[0].result);
  EXPECT_EQ(calls[1].op, Op::lock);
  EXPECT_EQ(calls[1].fd, folder);
  EXPECT_EQ(calls[1].result, 0);
  EXPECT_EQ(calls.back().op, Op::close);
  EXPECT_EQ(calls.back().fd, folder);
  for (std::size_t k = 2; k + 1 < calls.size(); ++k) EXPECT_NE(calls[k].fd, folder) << "call " << k;
}

}  // namespace
