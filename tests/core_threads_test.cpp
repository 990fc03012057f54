// The core keeps no state between calls: two threads clustering two
// different matrices at once each get the result of clustering alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/cophenetic.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "io/matrix_file.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  core::DataKind kind;
};
constexpr Example examples[] = {{"eurodist", core::DataKind::dissimilarity},
                                {"Harman74_cor", core::DataKind::similarity}};

// Everything the core makes of a matrix: the merge steps, the leaf order,
// the Newick text and the cophenetic correlation, all in one text.
std::string clustering_of(const core::ProximityMatrix& matrix, core::DataKind kind) {
  core::ProximityMatrix merged = matrix;
  core::MergeRun run = core::run_merge_loop(merged, kind, core::Limits::legacy);
  std::string text;
  for (const core::MergeStep& step : run.steps) {
    text += std::to_string(step.keep_label) + " " + std::to_string(step.drop_label) + " " +
            std::to_string(step.new_size) + " " + std::to_string(step.merge_value) + "\n";
  }
  const int count = static_cast<int>(matrix.count());
  const core::MergeTree tree(count, std::move(run.steps));
  for (int p = 1; p <= count; ++p) text += std::to_string(tree.thing_at(p)) + " ";
  const core::HeightScale scale = core::height_scale_for(kind, matrix, std::nullopt);
  text += "\n" + core::newick_text(tree, scale, core::thing_numbers(count), core::Branch::half);
  const std::optional<double> r =
      core::cophenetic_correlation(matrix, core::CopheneticMatrix(tree, scale.self()));
  return text + (r ? std::to_string(*r) : "undefined") + "\n";
}

TEST(CoreThreads, TwoMatricesClusteredAtOnceGiveEachItsOwnResult) {
  std::vector<core::ProximityMatrix> matrices;
  std::vector<std::string> alone;
  for (const Example& example : examples) {
    matrices.push_back(
        files::read_matrix_file((fs::path(UPGMA_SOURCE_DIR) / "examples" / example.name / "MATRIX.DAT").string()));
    alone.push_back(clustering_of(matrices.back(), example.kind));
  }
  ASSERT_NE(alone[0], alone[1]);

  constexpr int rounds = 1000;
  int agreeing[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < rounds; ++round) {
        if (clustering_of(matrices[k], examples[k].kind) == alone[k]) ++agreeing[k];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(agreeing[0], rounds);
  EXPECT_EQ(agreeing[1], rounds);
}

}  // namespace
