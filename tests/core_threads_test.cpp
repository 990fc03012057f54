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
#include "support/cpu_sets.h"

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

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/fan_out.h"
#include "core/run.h"
#include "core/sparse_merge_loop.h"
#include "system/usable_cpus.h"

namespace {

// Every member runs once, whatever the count; the first failure in member
// order comes out on the calling thread once all are done, so that a
// bad_alloc on a helper never reaches std::terminate.
TEST(CoreFanOut, EveryMemberRunsOnceAndTheFirstFailureComesOut) {
  for (unsigned members : {1u, 2u, 7u}) {
    std::vector<std::atomic<int>> runs(members);
    core::fan_out(members, [&](unsigned m) { runs[m].fetch_add(1); });
    for (unsigned m = 0; m < members; ++m) EXPECT_EQ(runs[m].load(), 1) << m << " of " << members;
  }
  std::atomic<int> finished{0};
  EXPECT_THROW(core::fan_out(4,
                             [&](unsigned m) {
                               if (m == 3) throw std::bad_alloc();
                               if (m == 2) throw std::runtime_error("member 2");
                               ++finished;
                             }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 2);
}

// Slices cover the items once each on any number of threads; a failure in
// one slice stops the others from taking more and comes out.
TEST(CoreFanOut, SlicesCoverEveryItemOnceAndStopAfterAFailure) {
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    std::vector<std::atomic<int>> seen(10001);
    core::for_each_slice(seen.size(), 64, threads, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) seen[i].fetch_add(1);
    });
    int wrong = 0;
    for (std::atomic<int>& count : seen) wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0) << threads << " threads";
  }
  // So many slices that the others cannot take them all while the failing
  // one is held up by a busy machine; a fan-out that does not stop would.
  constexpr std::size_t many_slices = 100'000'000;
  std::atomic<std::size_t> slices{0};
  EXPECT_THROW(core::for_each_slice(many_slices, 1, 4,
                                    [&](std::size_t first, std::size_t) {
                                      ++slices;
                                      if (first == 10) throw std::bad_alloc();
                                    }),
               std::bad_alloc);
  EXPECT_LT(slices.load(), many_slices);
}

// One meaning of a count of threads: the caller's limit, then what pays,
// and 0 for no limit of the caller's.
TEST(CoreFanOut, ThreadsToUseTakeTheSmallerOfTheLimitAndWhatPays) {
  EXPECT_EQ(core::threads_to_use(3, 16), 3u);
  EXPECT_EQ(core::threads_to_use(64, 16), 16u);
  EXPECT_EQ(core::threads_to_use(5), 5u);
  EXPECT_EQ(core::threads_to_use(4, 0), 1u);
  EXPECT_GE(core::threads_to_use(0), 1u);
}

TEST(UsableCpus, AControlGroupQuotaIsReadRoundedUp) {
  const struct {
    const char* cpu_max;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2u}, {"150000 100000", 2u},
      {"50000 100000\n", 1u},         {"", std::nullopt},      {"garbage", std::nullopt},
      {"-1 100000", std::nullopt},    {"100000 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os::cpus_of_cpu_max(c.cpu_max), c.cpus) << c.cpu_max;
  EXPECT_EQ(os::cpus_of_cfs_quota("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(os::cpus_of_cfs_quota("300000\n", "100000\n"), 3u);
  EXPECT_EQ(os::threads_or_usable_cpus(7), 7u);
}

// The CPUs of the affinity mask bound the count: the process confined to
// two of them (as under taskset -c) may use two.
TEST(UsableCpus, AnAffinityMaskOfTwoCpusGivesTwo) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "the process may use one CPU";
  cpu_set_t two = cpu_sets::first_of(before, 2);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const unsigned confined = os::usable_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_LE(confined, 2u);
  EXPECT_GE(os::usable_cpus(), confined);
}

// The peak memory, in KiB, of a child process that clusters one pair among
// `count` things on `threads` threads, as the child measures it itself.
long peak_kib_of_one_pair_among(std::size_t count, unsigned threads) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    core::ThingPairs<float> pairs;
    pairs.push_back({1, 2, 0.5f});
    const core::SparseRun<float> run =
        core::run_sparse_merge_loop(count, std::move(pairs), 1.0f, core::DataKind::dissimilarity, threads);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peak = run.steps.size() == count - 1 ? usage.ru_maxrss : -1;
    _exit(write(pipe_ends[1], &peak, sizeof peak) == sizeof peak ? 0 : 1);
  }
  close(pipe_ends[1]);
  long peak = -1;
  if (read(pipe_ends[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

// No table of the setting up grows with threads times things: one pair
// among ten million things takes about the memory on 64 threads that it
// takes on one (a table of the things per thread would take gigabytes).
TEST(SparseMergeLoop, OnePairAmongTenMillionThingsTakesTheSameMemoryOnAnyThreads) {
  constexpr std::size_t things = 10'000'000;
  const long on_1 = peak_kib_of_one_pair_among(things, 1);
  const long on_64 = peak_kib_of_one_pair_among(things, 64);
  ASSERT_GT(on_1, 0);
  ASSERT_GT(on_64, 0);
  // The threads' own stacks and scratch take a few MiB.
  EXPECT_LT(on_64, on_1 + 32 * 1024) << "KiB on 64 threads against " << on_1 << " on one";
}

// What a child process confined so that no thread can start found, as
// its exit status: 0 when every piece that shares work ran it all on the
// calling thread and gave what it gives on one thread.
enum class Unstarted : int { fine = 0, not_confined = 1, thread_started = 2, fan_out = 3, team = 4, dense = 5, sparse = 6, threw = 7 };

// The bytes the process maps now.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

core::ProximityMatrix matrix_for_threads() {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> tenths(1, 40);
  core::ProximityMatrix matrix(120);
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = r + 1; c <= matrix.count(); ++c) matrix.at(r, c) = matrix.at(c, r) = tenths(random) / 10.0f;
  }
  return matrix;
}

core::ThingPairs<float> pairs_for_threads() {
  core::ThingPairs<float> pairs;
  for (std::int32_t t = 1; t < 400; ++t) pairs.push_back({t, t + 1, static_cast<float>(t % 7) / 10.0f});
  return pairs;
}

core::RunOutcome dense_run(unsigned threads) {
  core::RunSettings settings;
  settings.threads = threads;
  settings.fewest_shared_rows = 8;
  return core::run_clustering<float>(core::SquareCells<float>{matrix_for_threads(), std::nullopt, std::nullopt},
                                     settings);
}

core::RunOutcome sparse_run(unsigned threads, core::ThingPairs<float>&& pairs) {
  core::RunSettings settings;
  settings.threads = threads;
  return core::run_clustering<float>(core::PairCells<float>{std::move(pairs), 400, 0.9f}, settings);
}

bool same_merges(const core::RunOutcome& a, const core::RunOutcome& b) {
  if (a.steps.size() != b.steps.size()) return false;
  for (std::size_t s = 0; s < a.steps.size(); ++s) {
    if (a.steps[s].keep_label != b.steps[s].keep_label || a.steps[s].drop_label != b.steps[s].drop_label ||
        a.steps[s].merge_value != b.steps[s].merge_value) {
      return false;
    }
  }
  return true;
}

Unstarted checks_with_no_thread_to_start() {
  const core::RunOutcome dense_alone = dense_run(1), sparse_alone = sparse_run(1, pairs_for_threads());
  // A list of pairs takes its memory in blocks of many pairs.
  core::ThingPairs<float> pairs = pairs_for_threads();
  // Room for the work's memory, not for a thread's stack.
  const rlimit room{mapped_bytes() + (2u << 20), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &room) != 0) return Unstarted::not_confined;
  try {
    std::thread([] {}).join();
    return Unstarted::thread_started;
  } catch (const std::system_error&) {
  }
  std::vector<int> runs(6, 0);
  core::fan_out(6, [&](unsigned m) { ++runs[m]; });
  if (runs != std::vector<int>(6, 1)) return Unstarted::fan_out;
  core::ThreadTeam team(6);
  std::vector<int> parts(12, 0);
  team.run(parts.size(), [&](std::size_t part) { ++parts[part]; });
  if (team.size() != 1 || parts != std::vector<int>(12, 1)) return Unstarted::team;
  const core::RunOutcome dense = dense_run(6);
  if (dense.threads != 1 || !same_merges(dense, dense_alone)) return Unstarted::dense;
  if (!same_merges(sparse_run(6, std::move(pairs)), sparse_alone)) return Unstarted::sparse;
  return Unstarted::fine;
}

// The stacks of the threads the process ran before it forked wait in the C
// library for new threads; threads that hold them all while the checks run
// leave a new thread none but one the confinement cannot map.
Unstarted run_with_no_thread_to_start() {
  std::atomic<bool> checked{false};
  std::vector<std::thread> holders;
  for (int h = 0; h < 16; ++h) holders.emplace_back([&checked] { checked.wait(false); });
  Unstarted found = Unstarted::threw;
  try {
    found = checks_with_no_thread_to_start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "threw: %s\n", e.what());
  }
  checked = true;
  checked.notify_all();
  for (std::thread& holder : holders) holder.join();
  return found;
}

// A thread that cannot start leaves its share to the threads that did, the
// calling thread among them, so that a run on a machine out of threads
// gives its merges rather than ending in std::terminate.
TEST(CoreFanOut, AThreadThatCannotStartLeavesItsWorkToTheCaller) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(static_cast<int>(run_with_no_thread_to_start()));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not confined, 2: a thread started; 3 fan-out, 4 team, 5 dense, 6 sparse run, 7 a check threw";
}

}  // namespace
