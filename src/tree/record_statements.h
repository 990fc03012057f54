#pragma once
// Statements of the record layer inside upgma-tree. The layer ends a
// failed run with its three-line report on standard error; here the report
// is kept instead and comes back as one line for upgma-tree's own message.

#include <functional>
#include <string>

namespace tree {

// Runs `statements`, which close the units they open, on a fresh record
// layer. Returns an empty text when they all succeed, else the layer's
// message and the statement it stood at, after the file name, e.g.
// "MATRIX.DAT: Attempt to read past end of file, at READ(UNIT=3,...".
std::string run_record_statements(const std::string& file_name, const std::function<void()>& statements);

}  // namespace tree
