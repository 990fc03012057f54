// The multiscale bootstrap of the clustering core: the normal distribution
// it fits with, the fit, the features a replicate draws, the matching of
// groups between trees, and the counts of the replicates.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/bootstrap.h"
#include "core/feature_draws.h"
#include "core/multiscale_fit.h"
#include "core/normal_distribution.h"
#include "core/tree_groups.h"

namespace core {
namespace {

// |actual - expected| within `relative` of |expected|, or within 1e-300
// of a value below that.
void expect_close(double actual, double expected, double relative) {
  EXPECT_LE(std::fabs(actual - expected), relative * std::fabs(expected) + 1e-300)
      << "actual " << actual << ", expected " << expected;
}

// --- The normal distribution, against R's qnorm, pnorm, dnorm, pchisq ----

struct QuantileCase {
  double p, x;
};
constexpr QuantileCase quantile_cases[] = {
    {1e-300, -37.047096299361201},
    {9.9999999999999995e-21, -9.2623400897984052},
    {1e-10, -6.3613409024040557},
    {0.001, -3.0902323061678132},
    {0.0011000000000000001, -3.0618141517617574},
    {0.024250000000000001, -1.9729610513118845},
    {0.074999999999999997, -1.4395314709384557},
    {0.29999999999999999, -0.52440051270804067},
    {0.5, 0},
    {0.50000009999999995, 2.5066282733116488e-07},
    {0.69999999999999996, 0.52440051270804067},
    {0.92500000000000004, 1.4395314709384559},
    {0.97575000000000001, 1.9729610513118847},
    {0.998, 2.8781617390954826},
    {0.999, 3.0902323061678132},
    {0.99999999989999999, 6.3613408896974208},
};

TEST(NormalDistribution, QuantileAsR) {
  for (const QuantileCase& c : quantile_cases) {
    SCOPED_TRACE(c.p);
    expect_close(normal_quantile(c.p), c.x, 4e-16);
  }
}

TEST(NormalDistribution, QuantileAtAndBeyondTheEnds) {
  EXPECT_EQ(normal_quantile(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(normal_quantile(1.0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(normal_quantile(-0.1)));
  EXPECT_TRUE(std::isnan(normal_quantile(1.1)));
  EXPECT_TRUE(std::isnan(normal_quantile(std::numeric_limits<double>::quiet_NaN())));
}

struct CdfCase {
  double x, cdf, density;
};
constexpr CdfCase cdf_cases[] = {
    {-37, 5.7255712225245771e-300, 2.1200065515246056e-298},
    {-10, 7.6198530241605269e-24, 7.6945986267064199e-23},
    {-5, 2.8665157187919391e-07, 1.4867195147342977e-06},
    {-3.2000000000000002, 0.00068713793791584806, 0.0023840882014648404},
    {-1, 0.15865525393145705, 0.24197072451914337},
    {-0.29999999999999999, 0.38208857781104733, 0.38138781546052414},
    {0, 0.5, 0.3989422804014327},
    {0.40000000000000002, 0.65542174161032418, 0.36827014030332333},
    {1.5, 0.93319279873114191, 0.12951759566589174},
    {2.8999999999999999, 0.99813418669961596, 0.0059525324197758538},
    {6, 0.9999999990134123, 6.0758828498232861e-09},
    {8.3000000000000007, 1, 4.381639435509333e-16},
};

// Far in the lower tail erfc's argument x / sqrt(2) is rounded, which
// costs about x^2 units in the last place of the result.
TEST(NormalDistribution, CdfAndDensityAsR) {
  for (const CdfCase& c : cdf_cases) {
    SCOPED_TRACE(c.x);
    expect_close(normal_cdf(c.x), c.cdf, std::max(4e-16, c.x * c.x * 2.3e-16));
    expect_close(normal_density(c.x), c.density, std::max(4e-16, c.x * c.x * 2.3e-16));
  }
}

struct ChiSquareCase {
  double x;
  int degrees;
  double tail;
};
constexpr ChiSquareCase chi_square_cases[] = {
    {0.01, 1, 0.92034432544594202}, {0.7, 1, 0.40278369424647581}, {3.5, 1, 0.061368829139401948},
    {12, 1, 0.00053200550513924966}, {40, 1, 2.5396285894708649e-10}, {0.01, 2, 0.99501247919268221},
    {0.7, 2, 0.70468808971871355}, {12, 2, 0.0024787521766663585}, {40, 2, 2.0611536224385579e-09},
    {0.01, 3, 0.99973483494134441}, {3.5, 3, 0.32076212080563887}, {40, 3, 1.0655090334255863e-08},
    {3.5, 4, 0.47787834448872407}, {12, 4, 0.017351265236664512}, {0.01, 7, 0.99999999924305893},
    {3.5, 7, 0.83522548261034213}, {12, 7, 0.10055886850835885}, {40, 7, 1.2587903873713086e-06},
    {0.7, 8, 0.99952665025664933}, {12, 8, 0.1512038827766479}, {40, 8, 3.2037197804769987e-06},
};

TEST(NormalDistribution, ChiSquareTailAsR) {
  for (const ChiSquareCase& c : chi_square_cases) {
    SCOPED_TRACE(std::to_string(c.x) + " on " + std::to_string(c.degrees));
    expect_close(chi_square_upper_tail(c.x, c.degrees), c.tail, 4e-15);
  }
  EXPECT_EQ(chi_square_upper_tail(0.0, 3), 1.0);
}

// --- The fit ---------------------------------------------------------------

const std::vector<double> ten_scales = default_bootstrap_ratios();
const std::vector<double> thousand_each(10, 1000.0);

// pvclust's msfit(bp, r, 1000) on the default scales: si, au, bp, their
// standard errors, v, c, rss, pchi, degrees of freedom.
struct FitCase {
  std::vector<double> bp;
  SupportValues p, se;
  double v, c, rss, pchi;
  int degrees;
};

const FitCase fit_cases[] = {
    {{0.21, 0.25, 0.28, 0.33, 0.35, 0.38, 0.41, 0.43, 0.47, 0.49},
     {0.62803474016519734, 0.92970440377170704, 0.3860237616638435},
     {0.037376010658550403, 0.010957262153231621, 0.0050629503409384286},
     -0.59194768214639049, 0.88164537262870368, 1.9567642034057795, 0.98230875825488539, 8},
    {{0.95, 0.96, 0.97, 0.975, 0.98, 0.985, 0.99, 0.992, 0.995, 0.996},
     {0.96050908737498453, 0.97888102316462466, 0.98629938306328457},
     {0.015708896424358503, 0.0096886270931129392, 0.0013767148610338298},
     -2.1184609711944202, -0.087292954953892749, 1.1872961202645989, 0.9967658399995043, 8},
    // The first scale's BP is below 0.001 and left out.
    {{0.0005, 0.002, 0.01, 0.03, 0.06, 0.08, 0.1, 0.14, 0.15, 0.2},
     {0.98193317119524193, 0.99991874245694745, 0.073063382982651151},
     {0.0091805233956528155, 6.7143611010649198e-05, 0.0032293456154957761},
     -1.158886376869003, 2.6122357838484853, 11.049725069095887, 0.13646469648111556, 7},
};

TEST(MultiscaleFit, AsPvclustsMsfit) {
  for (const FitCase& c : fit_cases) {
    SCOPED_TRACE(c.bp.front());
    const MultiscaleFit fit = fit_multiscale(c.bp, ten_scales, thousand_each);
    ASSERT_TRUE(fit.fitted);
    for (auto [actual, expected] : {std::pair{fit.p.si, c.p.si}, {fit.p.au, c.p.au}, {fit.p.bp, c.p.bp},
                                    {fit.se.si, c.se.si}, {fit.se.au, c.se.au}, {fit.se.bp, c.se.bp},
                                    {fit.v, c.v}, {fit.c, c.c}, {fit.rss, c.rss}, {fit.pchi, c.pchi}}) {
      expect_close(actual, expected, 1e-12);
    }
    EXPECT_EQ(fit.degrees, c.degrees);
    EXPECT_EQ(fit.z_values.size(), static_cast<std::size_t>(c.degrees + 2));
  }
}

// BP values that lie on the model's curve give back its v and c, with no
// residual.
TEST(MultiscaleFit, RecoversTheCurveItWasMadeFrom) {
  const double v = 0.3, c = -0.45;
  std::vector<double> bp;
  for (const double r : ten_scales) bp.push_back(normal_cdf(-(v * std::sqrt(r) + c / std::sqrt(r))));
  const MultiscaleFit fit = fit_multiscale(bp, ten_scales, thousand_each);
  EXPECT_NEAR(fit.v, v, 1e-13);
  EXPECT_NEAR(fit.c, c, 1e-13);
  EXPECT_NEAR(fit.rss, 0.0, 1e-20);
  EXPECT_NEAR(fit.pchi, 1.0, 1e-15);
  EXPECT_NEAR(fit.p.au, 1.0 - normal_cdf(v - c), 1e-14);
  EXPECT_NEAR(fit.p.bp, 1.0 - normal_cdf(v + c), 1e-14);
}

// With fewer than three BP values strictly between 0.001 and 0.999 there
// is nothing to fit: the p-values follow the mean BP over every scale.
TEST(MultiscaleFit, TooFewScalesToFit) {
  struct Case {
    std::vector<double> bp;
    double p;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0.02}, 0},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1},
      {{0.2, 0.9995, 1, 1, 1, 1, 1, 1, 1, 0.3}, 1},
      {{0.0005, 0.4, 0, 0, 0, 0, 0, 0, 0, 0.6}, 0},
  };
  for (const Case& c : cases) {
    const MultiscaleFit fit = fit_multiscale(c.bp, ten_scales, thousand_each);
    EXPECT_FALSE(fit.fitted);
    EXPECT_EQ(fit.p, (SupportValues{c.p, c.p, c.p}));
    EXPECT_EQ(fit.se, SupportValues{});
    EXPECT_EQ(fit.pchi, 0.0);
    EXPECT_EQ(fit.degrees, 0);
  }
}

TEST(MultiscaleFit, RefusesScalesAndValuesThatDoNotPair) {
  const std::vector<double> bp(9, 0.5);
  EXPECT_THROW(fit_multiscale(bp, ten_scales, thousand_each), std::invalid_argument);
}

// --- The features a replicate draws --------------------------------------

// The first draws of a few streams, computed from the stream's definition
// in its header by an independent program: a change here changes what
// every seed gives every user.
TEST(FeatureDraws, TheStreamAsDefined) {
  struct Case {
    std::uint64_t seed;
    std::size_t scale;
    std::uint64_t replicate;
    std::size_t features;
    std::vector<std::size_t> drawn;
  };
  const Case cases[] = {
      {42, 0, 0, 916, {707, 349, 646, 551, 16, 829, 477, 160}},
      {42, 3, 17, 73, {16, 19, 55, 66, 70, 26, 53, 56}},
      {0, 9, 999, 2, {1, 0, 0, 0, 1, 0, 1, 1}},
      {~std::uint64_t{0}, 0, 5, 3, {0, 2, 0, 1, 1, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> drawn(c.drawn.size());
    draw_features(c.seed, c.scale, c.replicate, c.features, drawn);
    EXPECT_EQ(drawn, c.drawn);
  }
}

// Every feature about as often: 100,000 draws from 10 features, each count
// within 5 standard deviations of 10,000.
TEST(FeatureDraws, EveryFeatureAsLikely) {
  std::vector<int> seen(10);
  for (std::uint64_t replicate = 0; replicate < 100; ++replicate) {
    std::vector<std::size_t> drawn(1000);
    draw_features(7, 2, replicate, seen.size(), drawn);
    for (const std::size_t feature : drawn) ++seen.at(feature);
  }
  for (const int count : seen) EXPECT_NEAR(count, 10000, 5 * std::sqrt(100000 * 0.1 * 0.9));
}

TEST(FeatureDraws, ScalesAndReplicatesDrawApart) {
  auto first_draws = [](std::uint64_t seed, std::size_t scale, std::uint64_t replicate) {
    std::vector<std::size_t> drawn(20);
    draw_features(seed, scale, replicate, 1000000, drawn);
    return drawn;
  };
  std::set<std::vector<std::size_t>> streams;
  for (std::uint64_t seed : {0u, 1u}) {
    for (std::size_t scale = 0; scale < 3; ++scale) {
      for (std::uint64_t replicate = 0; replicate < 3; ++replicate) {
        streams.insert(first_draws(seed, scale, replicate));
      }
    }
  }
  EXPECT_EQ(streams.size(), 18u);
}

// --- Groups matched between trees ------------------------------------------

MergeStep step(std::int32_t keep, std::int32_t drop, std::int32_t number) { return {keep, drop, 0, number, 0.0}; }

TEST(TreeGroups, CountsTheGroupsAnotherTreeShares) {
  // ((1,2),(3,4)) and its groups {1,2}, {3,4}, {1,2,3,4}.
  const std::vector<MergeStep> tree = {step(1, 2, 1), step(3, 4, 2), step(1, 3, 3)};
  const TreeGroups groups(4, tree);
  struct Case {
    const char* name;
    std::vector<MergeStep> other;
    std::vector<std::uint32_t> found;
  };
  const Case cases[] = {
      {"the same tree", tree, {1, 1, 1}},
      {"the same groups, made in another order", {step(3, 4, 1), step(1, 2, 2), step(1, 3, 3)}, {1, 1, 1}},
      {"(((1,2),3),4)", {step(1, 2, 1), step(1, 3, 2), step(1, 4, 3)}, {1, 0, 1}},
      {"(((1,3),2),4): no group but all", {step(1, 3, 1), step(1, 2, 2), step(1, 4, 3)}, {0, 0, 1}},
      {"((1,4),(2,3))", {step(1, 4, 1), step(2, 3, 2), step(1, 2, 3)}, {0, 0, 1}},
  };
  GroupWalk walk(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> found(3);
    groups.count_shared(c.other, walk, found);
    EXPECT_EQ(found, c.found);
  }
}

// Groups whose sets of things span several words, and sets that differ
// only in the last thing of a word.
TEST(TreeGroups, SetsOfManyThings) {
  constexpr std::int32_t n = 130;
  std::vector<MergeStep> chain;  // thing after thing joins group 1
  for (std::int32_t t = 2; t <= n; ++t) chain.push_back(step(1, t, t - 1));
  const TreeGroups groups(n, chain);
  std::vector<MergeStep> swapped = chain;  // 64 and 65 join in the other order
  std::swap(swapped[62].drop_label, swapped[63].drop_label);
  GroupWalk walk(n);
  std::vector<std::uint32_t> found(n - 1);
  groups.count_shared(swapped, walk, found);
  for (std::size_t g = 0; g < found.size(); ++g) EXPECT_EQ(found[g], g == 62 ? 0u : 1u) << "group " << g;
}

TEST(TreeGroups, RefusesLabelsBeyondTheThingsAndWalksOfOtherTrees) {
  EXPECT_THROW(TreeGroups(3, std::vector<MergeStep>{step(1, 4, 1)}), std::invalid_argument);
  const TreeGroups groups(3, std::vector<MergeStep>{step(1, 2, 1), step(1, 3, 2)});
  GroupWalk walk(4);
  std::vector<std::uint32_t> found(2);
  EXPECT_THROW(groups.count_shared(std::vector<MergeStep>{step(1, 2, 1)}, walk, found), std::invalid_argument);
}

// --- Scales ----------------------------------------------------------------

TEST(BootstrapScales, FloorOfTheFeaturesEachSizeOnce) {
  const std::vector<BootstrapScale> scales = bootstrap_scales(916, default_bootstrap_ratios());
  std::vector<std::size_t> sizes;
  for (const BootstrapScale& s : scales) {
    sizes.push_back(s.size);
    EXPECT_EQ(s.r, static_cast<double>(s.size) / 916);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{458, 549, 641, 732, 824, 916, 1007, 1099, 1190, 1282}));
  const std::vector<double> close = {0.5, 0.51, 0.55, 1.0};
  EXPECT_EQ(bootstrap_scales(10, close), (std::vector<BootstrapScale>{{0.5, 5}, {1.0, 10}}));
  const std::vector<double> one_size = {0.5, 0.55};
  EXPECT_EQ(bootstrap_scales(10, one_size), (std::vector<BootstrapScale>{{1.0, 10}}));
}

TEST(BootstrapScales, RefusesScalesThatDrawNothing) {
  for (const std::vector<double>& ratios : {std::vector<double>{}, {0.5, 0.0}, {-1.0}, {std::nan("")},
                                            {std::numeric_limits<double>::infinity()}, {0.05}}) {
    EXPECT_THROW(bootstrap_scales(10, ratios), std::invalid_argument);
  }
}

// --- The replicates --------------------------------------------------------

// Six things on eight features: {1, 2, 3} near 0 and {4, 5, 6} near 100 on
// every feature; within each, 1 and 2 are close on some features only.
const std::vector<std::vector<double>> six_things = {
    {0, 1, 0, 2, 0, 1, 3, 0},         {0, 1, 5, 2, 0, 6, 3, 0},         {4, 0, 2, 5, 1, 3, 0, 2},
    {100, 101, 99, 100, 102, 98, 100, 101}, {101, 100, 103, 99, 100, 101, 97, 100}, {98, 102, 100, 101, 99, 100, 102, 99},
};

// Cityblock distances over the drawn features, a test's own.
template <class Value>
ReplicateDistances<Value> cityblock(const std::vector<std::vector<double>>& things) {
  return [&things](std::span<const std::size_t> features, std::span<Value> cells) {
    std::vector<std::size_t> every(things.front().size());
    std::iota(every.begin(), every.end(), std::size_t{0});
    if (features.empty()) features = every;
    std::size_t cell = 0;
    for (std::size_t a = 0; a < things.size(); ++a) {
      for (std::size_t b = a + 1; b < things.size(); ++b) {
        double sum = 0;
        for (const std::size_t f : features) sum += std::fabs(things[a][f] - things[b][f]);
        cells[cell++] = static_cast<Value>(sum);
      }
    }
  };
}

struct SixThings : testing::Test {
  ReplicateDistances<double> distances = cityblock<double>(six_things);
  TreeGroups groups{6, full_data_tree<double>(6, distances)};
  BootstrapPlan plan{8, bootstrap_scales(8, default_bootstrap_ratios()), 2027};
};

TEST_F(SixThings, TheClearGroupsInEveryReplicate) {
  const ReplicateCounts counts = count_replicates(groups, plan, {0, 200}, distances, 1);
  ASSERT_EQ(counts.groups, 5u);
  ASSERT_EQ(counts.scales, plan.scales.size());
  const std::vector<MergeStep> tree = full_data_tree<double>(6, distances);
  for (std::size_t g = 0; g < counts.groups; ++g) {
    const bool clear = tree[g].new_size == 3 || tree[g].new_size == 6;
    std::uint32_t least = 200, most = 0;
    for (std::size_t s = 0; s < counts.scales; ++s) {
      least = std::min(least, counts.at(g, s));
      most = std::max(most, counts.at(g, s));
    }
    if (clear) {
      EXPECT_EQ(least, 200u) << "group " << g;
    } else {
      EXPECT_LT(least, 200u) << "group " << g;  // the pairs within a clear group are not sure
    }
  }
  EXPECT_EQ(counts.left_out, std::vector<std::uint32_t>(counts.scales, 0));
}

TEST_F(SixThings, TheSameCountsOnAnyThreadsAndInAnyShares) {
  const ReplicateCounts one = count_replicates(groups, plan, {0, 300}, distances, 1);
  for (const unsigned threads : {2u, 4u, 0u}) {
    EXPECT_EQ(count_replicates(groups, plan, {0, 300}, distances, threads), one) << threads << " threads";
  }
  ReplicateCounts shared = count_replicates(groups, plan, {0, 7}, distances, 3);
  shared.add(count_replicates(groups, plan, {7, 150}, distances, 2));
  shared.add(count_replicates(groups, plan, {150, 300}, distances, 1));
  EXPECT_EQ(shared, one);
  // And another seed, other counts.
  BootstrapPlan other = plan;
  other.seed = 2028;
  EXPECT_NE(count_replicates(groups, other, {0, 300}, distances, 1), one);
}

// The watch is asked on the calling thread through the replicates, told
// how many are done; its false stops them on every thread.
TEST_F(SixThings, TheWatchIsAskedAndStopsTheReplicates) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::uint64_t asked = 0, most_done = 0;
    const ReplicateWatch counting = [&](std::uint64_t done, std::uint64_t total) {
      ++asked;
      most_done = std::max(most_done, done);
      EXPECT_EQ(total, 300 * plan.scales.size());
      return true;
    };
    EXPECT_EQ(count_replicates(groups, plan, {0, 300}, distances, threads, counting),
              count_replicates(groups, plan, {0, 300}, distances, threads));
    EXPECT_GT(asked, threads == 1 ? 300 * plan.scales.size() : 0);
    EXPECT_LE(most_done, 300 * plan.scales.size());
    // The other threads take a millisecond a replicate, so that on a busy
    // machine they cannot outrun the calling thread, the one that asks.
    std::atomic<std::uint64_t> computed{0};
    const std::thread::id calling = std::this_thread::get_id();
    const ReplicateDistances<double> counted = [&](std::span<const std::size_t> features, std::span<double> cells) {
      ++computed;
      if (std::this_thread::get_id() != calling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      distances(features, cells);
    };
    const ReplicateWatch stop_at_ten = [](std::uint64_t done, std::uint64_t) { return done < 10; };
    EXPECT_THROW(count_replicates(groups, plan, {0, 300}, counted, threads, stop_at_ten), BootstrapStopped);
    EXPECT_LT(computed.load(), 300 * plan.scales.size() / 2);
  }
}

// A replicate whose distances are not all finite has none of the groups
// and is counted as left out.
TEST_F(SixThings, ReplicatesWithoutFiniteDistancesAreLeftOut) {
  // NaN whenever the replicate's first feature is feature 0.
  const ReplicateDistances<float> with_holes = [&](std::span<const std::size_t> features, std::span<float> cells) {
    cityblock<float>(six_things)(features, cells);
    if (!features.empty() && features.front() == 0) cells[3] = std::numeric_limits<float>::quiet_NaN();
  };
  const ReplicateCounts counts = count_replicates(groups, plan, {0, 400}, with_holes, 4);
  for (std::size_t s = 0; s < plan.scales.size(); ++s) {
    std::uint32_t holes = 0;
    for (std::uint64_t replicate = 0; replicate < 400; ++replicate) {
      std::vector<std::size_t> first(1);
      draw_features(plan.seed, s, replicate, 8, first);
      holes += first.front() == 0 ? 1 : 0;
    }
    EXPECT_GT(holes, 0u);
    EXPECT_EQ(counts.left_out[s], holes);
    EXPECT_EQ(counts.at(counts.groups - 1, s), 400 - holes);  // the root is in every other replicate
  }
}

TEST_F(SixThings, BpCountsTheLeftOutAmongTheReplicates) {
  ReplicateCounts counts(1, 3);
  counts.found = {50, 150, 100};
  counts.left_out = {10, 0, 0};
  const std::vector<BootstrapScale> scales = {{0.5, 4}, {1, 8}, {1.5, 12}};
  const std::vector<MultiscaleFit> fits = fit_groups(counts, scales, 200);
  ASSERT_EQ(fits.size(), 1u);
  const MultiscaleFit expected = fit_multiscale(std::vector<double>{0.25, 0.75, 0.5}, std::vector<double>{0.5, 1, 1.5},
                                                std::vector<double>{200, 200, 200});
  EXPECT_EQ(fits[0].p, expected.p);
  EXPECT_EQ(fits[0].v, expected.v);
}

TEST(FullDataTree, RefusesDistancesThatAreNotFinite) {
  const ReplicateDistances<double> distances = [](std::span<const std::size_t>, std::span<double> cells) {
    for (double& cell : cells) cell = 1;
    cells[4] = std::numeric_limits<double>::quiet_NaN();  // things 2 and 4 of 4
  };
  try {
    full_data_tree<double>(4, distances);
    FAIL() << "no refusal";
  } catch (const DistanceNotFinite& refusal) {
    EXPECT_EQ(refusal.first, 2u);
    EXPECT_EQ(refusal.second, 4u);
  }
}

}  // namespace
}  // namespace core
