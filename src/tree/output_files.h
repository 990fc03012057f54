#pragma once
// Output files that are written whole before any of them takes its name,
// that never disturb a file or a link already in the folder, and that two
// runs in one folder do not write at the same time.

#include <functional>
#include <string>
#include <vector>

namespace tree {

struct OutputFile {
  std::string path;
  std::string content;
};

// Under an exclusive advisory lock on each folder of the outputs (where a
// folder cannot be opened or its file system refuses locks, without one):
// writes each file to a
// temporary file of its own, created under a fresh name beside it, runs
// `before_commit` (which may throw), then gives each file its name in
// turn, which replaces an earlier file of that name at once.
//
// An output that is there and is not a regular file (a FIFO, a terminal,
// a device, a process substitution's pipe), or whose name leads to a
// descriptor of this process (/dev/stdout, /dev/fd/N), is not replaced:
// its content is written to it as it is, in its turn among the names;
// several outputs of one such name (the data sets of a file) are written
// to it in one go, in their order, so that a FIFO's reader gets them all.
//
// Throws DataError naming the file that failed. A failure before the first
// name is given leaves every earlier output as it was; one while naming
// leaves the files named so far new and the others as they were, and the
// message lists both. Only the temporary files of this call are removed.
void write_outputs(std::vector<OutputFile> files, const std::function<void()>& before_commit);

// Whether an output of this name is written where the name leads rather
// than replaced by a new file: a file that is there and is neither a
// regular file nor a folder, or a name that leads to a descriptor of this
// process. Such a name is never numbered for the data sets of a file.
bool written_in_place(const std::string& path);

}  // namespace tree
