// The writers of large texts ask their caller whether to go on, every few
// thousand nodes or labels, and stop at once when told: Ctrl-C stops the
// writing of a tree of millions of things as it stops its merges.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/labels.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "core/writing_watch.h"
#include "io/tree_page.h"

namespace {

constexpr int things = 20000;

// Each merge joins thing 1's group with the next thing.
core::MergeTree caterpillar() {
  std::vector<core::MergeStep> steps;
  for (int t = 2; t <= things; ++t) steps.push_back({1, t, t, t - 1, static_cast<double>(t)});
  return core::MergeTree(things, std::move(steps));
}

using Writer = std::function<std::string(const core::MergeTree&, const core::Labels&, const std::function<bool()>&)>;

struct WriterCase {
  const char* name;
  Writer write;
};

const core::HeightScale distances(core::DataKind::dissimilarity, 0.0);

const WriterCase writers[] = {
    {"newick",
     [](const core::MergeTree& tree, const core::Labels& labels, const std::function<bool()>& keep_going) {
       return core::newick_text(tree, distances, labels, core::Branch::half, {}, {}, keep_going);
     }},
    {"page",
     [](const core::MergeTree& tree, const core::Labels& labels, const std::function<bool()>& keep_going) {
       return io::tree_page_html({tree.merges(), distances, core::Precision::double_, labels, "t", std::nullopt,
                                  keep_going});
     }},
};

TEST(WritingWatch, EachWriterAsksOftenAndStopsWhenTold) {
  const core::MergeTree tree = caterpillar();
  const core::Labels labels = core::thing_numbers(things);
  for (const WriterCase& writer : writers) {
    SCOPED_TRACE(writer.name);
    int asked = 0;
    const std::string whole = writer.write(tree, labels, [&] { return ++asked, true; });
    // A text that asked is the text that did not.
    EXPECT_EQ(whole, writer.write(tree, labels, {}));
    EXPECT_GE(asked, things / 4096);
    int asked_before_stop = 0;
    EXPECT_THROW(writer.write(tree, labels, [&] { return ++asked_before_stop, false; }), core::WritingStopped);
    EXPECT_EQ(asked_before_stop, 1);
  }
}

}  // namespace
