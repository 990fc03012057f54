// The outputs of upgma-tree and the files around them: temporary files
// never touch a file or a link already in the folder, an earlier output is
// only ever replaced by a whole new one, and two runs in one folder write
// one after the other.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tree/output_files.h"
#include "tree_support.h"

namespace {

using namespace tree_test;

// The tree, the picture, the cophenetic values and, with -k, the groups.
const std::vector<std::string> worked_args = {"-n", "4", "--kind", "dis", "--newick", "--svg", "--cophenetic", "-k", "2"};
const std::vector<std::string> all_outputs = {"tree.nwk", "tree.svg", "tree.coph.txt", "tree.groups.tsv"};

// Every entry of the folder: a link as its target, a file as its content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                       : harness::read_file(entry.path());
  }
  return entries;
}

struct SquatterCase {
  const char* what;
  std::function<void(const harness::ScratchFolder&)> prepare;
};

// Names that the outputs' temporary files once had, taken by the user:
// neither a successful run nor a failed one follows, changes or removes
// them, and neither leaves a file of its own behind but its outputs.
TEST(TreeOutputFiles, TemporaryFilesLeaveLinksAndTheUsersFilesAlone) {
  const SquatterCase cases[] = {
      {"a link to another file",
       [](const harness::ScratchFolder& s) {
         s.write("v.txt", "the user's own text\n");
         fs::create_symlink("v.txt", s.path() / "tree.svg.partial");
       }},
      {"a dangling link", [](const harness::ScratchFolder& s) { fs::create_symlink("gone.txt", s.path() / "tree.nwk.partial"); }},
      {"the user's own file", [](const harness::ScratchFolder& s) { s.write("tree.groups.tsv.partial", "notes\n"); }},
  };
  for (const SquatterCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", worked_matrix);
    c.prepare(scratch);
    const std::map<std::string, std::string> before = snapshot(scratch.path());

    std::ostream broken(nullptr);
    std::ostringstream err;
    EXPECT_EQ(tree::run_tree(worked_args, broken, err), 1);
    EXPECT_EQ(snapshot(scratch.path()), before) << "a failed run";

    TreeRun run = run_tree(worked_args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> after = snapshot(scratch.path());
    for (const std::string& name : all_outputs) {
      EXPECT_FALSE(after[name].starts_with("->")) << name << " is a file of its own";
      EXPECT_NE(after[name], "") << name;
      after.erase(name);
    }
    EXPECT_EQ(after, before) << "a run that writes its outputs";
  }
}

// Standard output that, when the run flushes it, puts a folder where
// tree.svg is: the run gives its outputs their names after that flush, so
// the second name fails as it would for an output that cannot be replaced.
class FolderInTheWayOnFlush : public std::stringbuf {
  int sync() override {
    fs::remove("tree.svg");
    fs::create_directory("tree.svg");
    return 0;
  }
};

TEST(TreeOutputFiles, AFailedNamingKeepsEveryEarlierOutputAndSaysWhichAreNew) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", worked_matrix);
  ASSERT_EQ(run_tree(worked_args).status, 0);
  const std::string half_branches = scratch.read("tree.nwk");
  std::vector<std::string> full_branches = worked_args;
  full_branches.insert(full_branches.end(), {"--branch", "full"});
  ASSERT_EQ(run_tree(full_branches).status, 0);
  const std::map<std::string, std::string> earlier = snapshot(scratch.path());

  FolderInTheWayOnFlush buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  EXPECT_EQ(tree::run_tree(worked_args, out, err), 1);
  EXPECT_EQ(err.str(),
            "upgma-tree: tree.svg: Is a directory; written anew: tree.nwk; left as they were: tree.svg, "
            "tree.coph.txt, tree.groups.tsv\n");
  std::map<std::string, std::string> now = snapshot(scratch.path());
  EXPECT_EQ(now["tree.nwk"], half_branches) << "the new tree.nwk";
  EXPECT_NE(half_branches, earlier.at("tree.nwk"));
  EXPECT_TRUE(fs::is_directory("tree.svg"));
  now.erase("tree.nwk");
  now.erase("tree.svg");
  std::map<std::string, std::string> kept = earlier;
  kept.erase("tree.nwk");
  kept.erase("tree.svg");
  EXPECT_EQ(now, kept) << "the earlier outputs that were not replaced, and no temporary file";
}

// Whether the process waits for a flock: /proc/locks lists such a wait as
// "N: -> FLOCK  ADVISORY  WRITE pid ...".
bool waits_for_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode;
    pid_t holder = 0;
    words >> number >> arrow >> kind >> advisory >> mode >> holder;
    if (arrow == "->" && kind == "FLOCK" && holder == pid) return true;
  }
  return false;
}

// upgma-tree as its own process in the current folder, started without a
// shell so that its process is the one that waits.
pid_t start_tree_binary(const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv{const_cast<char*>("upgma-tree")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int out = ::open(".b-out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(".b-err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::execv(UPGMA_TREE_BINARY, argv.data());
  _exit(127);
}

int exit_status(pid_t pid) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Run A has written its temporary files and holds there while run B, the
// program, starts in the same folder. B must wait for A to end: then A's
// outputs take their names whole, and B's replace them whole.
TEST(TreeOutputFiles, TwoRunsInOneFolderWriteOneAfterTheOther) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", worked_matrix);
  ASSERT_EQ(run_tree(worked_args).status, 0);
  std::map<std::string, std::string> expected_of_b;
  for (const std::string& name : all_outputs) {
    expected_of_b[name] = scratch.read(name);
    fs::remove(name);
  }

  int holding[2], go_on[2];
  ASSERT_EQ(::pipe(holding), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const pid_t a = fork();
  if (a == 0) {
    std::vector<tree::OutputFile> files;
    for (const std::string& name : all_outputs) files.push_back({name, "run A's " + name + "\n"});
    char byte = 0;
    try {
      tree::write_outputs(files, [&] {
        if (::write(holding[1], "h", 1) != 1 || ::read(go_on[0], &byte, 1) != 1) _exit(3);
      });
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(holding[0], &byte, 1), 1);
  const pid_t b = start_tree_binary(worked_args);
  // B either waits for the lock or, without one, runs to its end.
  int raw = 0;
  bool b_ended = false;
  for (int k = 0; k < 2000 && !b_ended && !waits_for_a_lock(b); ++k) {
    b_ended = ::waitpid(b, &raw, WNOHANG) == b;
    if (!b_ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(::write(go_on[1], "g", 1), 1);
  EXPECT_EQ(exit_status(a), 0) << "run A";
  const int status_of_b = b_ended ? (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1) : exit_status(b);
  EXPECT_EQ(status_of_b, 0) << "run B: " << scratch.read(".b-err");
  for (const std::string& name : all_outputs) EXPECT_TRUE(scratch.read(name) == expected_of_b[name]) << name;
  std::map<std::string, std::string> left = snapshot(scratch.path());
  for (const std::string& name : all_outputs) left.erase(name);
  left.erase(".b-out");
  left.erase(".b-err");
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"MATRIX.DAT", worked_matrix}})) << "no temporary file";
  for (int fd : {holding[0], holding[1], go_on[0], go_on[1]}) ::close(fd);
}

}  // namespace

namespace {

// The outputs may lie in several folders, and one folder may be named in
// several ways: each is locked once, or the run would wait for itself.
TEST(TreeOutputFiles, OneFolderNamedInSeveralWaysIsLockedOnce) {
  harness::ScratchFolder scratch;
  fs::create_directory(scratch.path() / "sub");
  const std::vector<tree::OutputFile> files = {
      {"a.txt", "a\n"}, {"./b.txt", "b\n"}, {"sub/../c.txt", "c\n"}, {"sub/d.txt", "d\n"}};
  const pid_t child = fork();
  if (child == 0) {
    try {
      tree::write_outputs(files, [] {});
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int raw = 0;
  bool ended = false;
  for (int k = 0; k < 1000 && !ended; ++k) {
    ended = ::waitpid(child, &raw, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &raw, 0);
  }
  ASSERT_TRUE(ended) << "the run waited for its own lock";
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_EQ(scratch.read("a.txt") + scratch.read("b.txt") + scratch.read("c.txt") + scratch.read("sub/d.txt"),
            "a\nb\nc\nd\n");
}

}  // namespace

namespace {

// Whether a temporary file of the outputs is in the folder.
bool temporary_in(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".partial")) return true;
  }
  return false;
}

// Waits, at most 20 s, for `ready`, or for the child to end; true when
// `ready` came first.
bool wait_until(pid_t child, const std::function<bool()>& ready) {
  for (int k = 0; k < 200000; ++k) {
    if (ready()) return true;
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// The signal that ended a child, 0 when it exited.
int ending_signal(pid_t child) {
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
}

enum class When { writing_a_temporary, all_written, naming };

struct SignalCase {
  int signal_number;
  When when;
};

// A signal while the outputs are written: the run ends with that signal,
// no temporary file is left, and the earlier outputs are whole, as they
// were or, for those named before the signal, new. The last output is
// large, so that its writing lasts; the second is a FIFO whose reader
// does not read, so that the run stays at naming it.
TEST(TreeOutputFiles, ASignalWhileWritingLeavesNoTemporaryFile) {
  const SignalCase cases[] = {
      {SIGINT, When::writing_a_temporary}, {SIGTERM, When::writing_a_temporary}, {SIGINT, When::all_written},
      {SIGTERM, When::all_written},        {SIGINT, When::naming},              {SIGTERM, When::naming},
  };
  const std::string large(64 << 20, 'x');
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + " at " + std::to_string(static_cast<int>(c.when)));
    harness::ScratchFolder scratch;
    scratch.write("a.txt", "old a\n");
    scratch.write("b.txt", "old b\n");
    std::vector<tree::OutputFile> files = {{"a.txt", "new a\n"}, {"b.txt", large}};
    int read_end = -1;
    if (c.when == When::naming) {
      ASSERT_EQ(::mkfifo("fifo", 0644), 0);
      read_end = ::open("fifo", O_RDONLY | O_NONBLOCK);
      files.insert(files.begin() + 1, {"fifo", std::string(1 << 20, 'f')});
    }
    const pid_t child = fork();
    if (child == 0) {
      try {
        tree::write_outputs(files, [&] {
          if (c.when == When::all_written) std::raise(c.signal_number);
        });
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    const std::map<std::string, std::function<bool()>> ready = {
        {"temporary", [&] { return temporary_in(scratch.path()); }},
        {"named", [&] { return scratch.read("a.txt") == "new a\n"; }},
    };
    if (c.when != When::all_written) {
      const bool caught = wait_until(child, ready.at(c.when == When::naming ? "named" : "temporary"));
      ::kill(child, c.signal_number);
      EXPECT_TRUE(caught) << "the run ended before the signal";
    }
    EXPECT_EQ(ending_signal(child), c.signal_number);
    if (read_end >= 0) ::close(read_end);
    EXPECT_FALSE(temporary_in(scratch.path()));
    EXPECT_EQ(scratch.read("a.txt"), c.when == When::naming ? "new a\n" : "old a\n");
    EXPECT_EQ(scratch.read("b.txt"), "old b\n");
  }
}

// The program itself, stopped by Ctrl-C while it writes a large output:
// the shell sees 130, and the folder holds what it held.
TEST(TreeOutputFiles, TheProgramStoppedWhileWritingEndsWithTheSignal) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", matrix_text(random_matrix(1500, 31)));
  scratch.write("tree.coph.txt", "earlier\n");
  const pid_t run = start_tree_binary({"MATRIX.DAT", "--kind", "dis", "--cophenetic", "--threads", "2"});
  const bool caught = wait_until(run, [&] { return temporary_in(scratch.path()); });
  ::kill(run, SIGINT);
  EXPECT_TRUE(caught) << "the run ended before the signal: " << scratch.read(".b-err");
  EXPECT_EQ(ending_signal(run), SIGINT);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".b-err", ".b-out", "MATRIX.DAT", "tree.coph.txt"}));
  EXPECT_EQ(scratch.read("tree.coph.txt"), "earlier\n");
}

}  // namespace
