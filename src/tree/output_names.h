#pragma once
// The names of a run's outputs, settled from the command line before
// anything is read, and the refusal of an output that would replace an
// input or another output.

#include <optional>
#include <string>
#include <vector>

#include "tree/options.h"
#include "tree/output_files.h"

namespace tree {

// "-" names standard output, for one output of a run.
inline constexpr const char* standard_stream_name = "-";

struct OutputNames {
  std::string newick;      // empty when not written
  std::string svg;
  std::string html;
  std::string cophenetic;
  std::string groups;
  std::string merges;
  std::string linkage;
  std::string lists;       // --lists
  std::string support;     // --bootstrap: the groups and how sure each is
};

OutputNames output_names(const Options& options);

// The contents of the outputs named "-", taken out of `files` and joined
// in their order: they go to standard output, with the lines the run
// prints there.
std::optional<std::string> take_standard_output(std::vector<OutputFile>& files);

// The CLUM.DAT beside the matrix, which tells a dat matrix's data kind.
std::string history_beside(const std::string& matrix_path);

// Throws UsageError, naming both, when an output is an input (the matrix,
// the labels, the CLUM.DAT beside the matrix) or another output: the same
// file, however its name is written, or the same name where no file is
// yet; and when "-" is given to an output while standard output carries
// the cophenetic correlation or the ties.
void refuse_outputs_onto_inputs(const Options& options, const OutputNames& names);

}  // namespace tree
