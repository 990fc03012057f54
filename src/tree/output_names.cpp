/*
 * Turns the options into a name for each output and throws UsageError when a name would overwrite
 * an input, another output or a shared standard output. An empty name stands for an output that
 * was not asked for, and the checks pass over it. Files are compared by what they are on disk, so
 * the refusal has to come before write_outputs, whose renaming replaces an earlier file at once.
 * Outputs for standard output have to be taken out before that call too, since it would treat
 * their name as a file's.
 */
#include "tree/output_names.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "io/history_file.h"
#include "system/system_calls.h"
#include "tree/errors.h"

namespace tree {
namespace {

namespace fs = std::filesystem;

struct Named {
  std::string role;  // as the message shows it, "--linkage m.txt" or "the matrix m.txt"
  std::string path;
};

// What tells two names of one file apart from names of two: the device and
// inode of a regular file that is there, else the name made absolute and
// plain (a name not yet there, a FIFO, a device).
struct Identity {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file;
  fs::path name;
  // A regular file's identity leaves `name` empty, so it does not match a name that is not there
  // yet; two hard links to one file do match.
  bool operator==(const Identity& other) const { return file ? file == other.file : name == other.name; }
};

Identity identity_of(const std::string& path) {
  os::FileStatus status;
  if (os::posix_system_calls().path_status(path.c_str(), status) == 0 && status.disk_file) {
    return {std::pair{status.device, status.inode}, {}};
  }
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  // Without a file to ask, the text decides: "out/../a.nwk" and "a.nwk" both become the current
  // folder's a.nwk.
  return {std::nullopt, (error ? fs::path(path) : absolute).lexically_normal()};
}

std::vector<Named> outputs_of(const Options& options, const OutputNames& names) {
  std::vector<Named> outputs;
  auto add = [&](const std::string& path, const std::string& role) {
    if (!path.empty()) outputs.push_back({role + " " + path, path});
  };
  add(names.newick, "the tree");
  add(names.svg, "the picture");
  add(names.html, "the page");
  add(names.cophenetic, "the cophenetic values");
  add(names.groups, "the groups");
  add(names.lists, "the lists");
  add(names.support, "the support");
  if (options.merges_path) add(names.merges, "--merges");
  if (options.linkage_path) add(names.linkage, "--linkage");
  return outputs;
}

std::vector<Named> inputs_of(const Options& options) {
  std::vector<Named> inputs;
  if (options.matrix_path != standard_stream_name) {
    inputs.push_back({"the matrix " + options.matrix_path, options.matrix_path});
  }
  if (options.labels_path) inputs.push_back({"the labels " + *options.labels_path, *options.labels_path});
  // Listed even when the matrix comes from standard input: that name has no folder part, so the
  // history is the one in the current folder.
  const std::string history = history_beside(options.matrix_path);
  inputs.push_back({"upgma's history " + history, history});
  return inputs;
}

void refuse_standard_output_shared(const Options& options, const std::vector<Named>& outputs) {
  for (const Named& output : outputs) {
    // Only --merges and --linkage can match here, as the other names end in a suffix put after the
    // prefix.
    if (output.path != standard_stream_name) continue;
    if (options.names_no_output() || options.cophenetic || options.ties) {
      throw UsageError{output.role + ": standard output also carries " +
                       (options.ties ? "the ties (--ties)" : "the cophenetic correlation (--cophenetic)")};
    }
  }
}

}  // namespace

OutputNames output_names(const Options& options) {
  const bool all = options.names_no_output();
  OutputNames names;
  // --bootstrap does not count as naming an output: given alone with the prefix "tree", it yields
  // tree.nwk, tree.svg and tree.support.tsv.
  if (all || options.newick) names.newick = options.prefix + ".nwk";
  if (all || options.svg) names.svg = options.prefix + ".svg";
  if (options.html) names.html = options.prefix + ".html";
  if (options.cophenetic) names.cophenetic = options.prefix + ".coph.txt";
  if (options.groups || options.level) names.groups = options.prefix + ".groups.tsv";
  if (options.merges_path) names.merges = *options.merges_path;
  if (options.linkage_path) names.linkage = *options.linkage_path;
  if (options.lists) names.lists = options.prefix + ".list";
  if (options.bootstrap) names.support = options.prefix + ".support.tsv";
  return names;
}

// The contents of the outputs named "-", taken out of `files` and joined
// in their order: they go to standard output, with the lines the run
// prints there.
std::optional<std::string> take_standard_output(std::vector<OutputFile>& files) {
  std::optional<std::string> content;
  const auto to_standard_output = [](const OutputFile& file) { return file.path == standard_stream_name; };
  for (OutputFile& file : files) {
    if (!to_standard_output(file)) continue;
    // Set at the first match even if its content is empty, so that a caller can tell an empty
    // output from none.
    if (!content) content.emplace();
    content->append(file.content);
  }
  std::erase_if(files, to_standard_output);
  return content;
}

std::string history_beside(const std::string& matrix_path) {
  // "data/MATRIX.DAT" gives the history in data; a bare "MATRIX.DAT" has an empty parent and gives
  // the plain file name.
  return (fs::path(matrix_path).parent_path() / io::history_file_name).string();
}

void refuse_outputs_onto_inputs(const Options& options, const OutputNames& names) {
  const std::vector<Named> outputs = outputs_of(options, names);
  refuse_standard_output_shared(options, outputs);
  const std::vector<Named> inputs = inputs_of(options);
  std::vector<Identity> output_identities;
  for (const Named& output : outputs) output_identities.push_back(identity_of(output.path));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    for (const Named& input : inputs) {
      // Standard output is exempt, as its name would otherwise be compared as a file of the
      // current folder.
      if (outputs[k].path != standard_stream_name && output_identities[k] == identity_of(input.path)) {
        throw UsageError{outputs[k].role + " would replace " + input.role + ": give the output another name"};
      }
    }
    // Each pair is compared once, the earlier output named first. Standard output is not exempt
    // here: --merges and --linkage both sent to it are refused.
    for (std::size_t j = 0; j < k; ++j) {
      if (output_identities[j] == output_identities[k]) {
        throw UsageError{outputs[j].role + " and " + outputs[k].role + " are one file: give each output its own name"};
      }
    }
  }
}

}  // namespace tree
