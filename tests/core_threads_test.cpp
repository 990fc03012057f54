// The core keeps no state between calls: two threads clustering two
// different matrices at once each get the result of clustering alone.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/cophenetic.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "core/thread_team.h"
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
        io::read_matrix_file((fs::path(UPGMA_SOURCE_DIR) / "examples" / example.name / "MATRIX.DAT").string()));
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

namespace {

// Every part of every pass runs exactly once, however many members the
// team has and however the passes follow one another: thousands of short
// passes, so that members come late to some of them.
TEST(CoreThreadTeam, EveryPartOfEveryPassRunsOnce) {
  for (unsigned size : {1u, 2u, 5u}) {
    core::ThreadTeam team(size);
    EXPECT_EQ(team.size(), size);
    constexpr std::size_t parts = 13;
    std::vector<std::atomic<int>> runs(parts);
    int wrong = 0;
    for (int pass = 0; pass < 3000; ++pass) {
      team.run(parts, [&](std::size_t part) { runs[part].fetch_add(1, std::memory_order_relaxed); });
      for (std::atomic<int>& count : runs) wrong += count.exchange(0) != 1;
    }
    EXPECT_EQ(wrong, 0) << size << " members";
  }
}

}  // namespace
