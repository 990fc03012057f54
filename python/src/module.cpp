// The extension module upgma._upgma: the caller's array in, the core's
// clustering out as numpy arrays. The Python layer (upgma/__init__.py)
// checks the arguments that are not arrays and documents the interface.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "bootstrap.h"
#include "clustering.h"
#include "distances.h"
#include "core/cuts.h"
#include "core/labels.h"
#include "core/linkage.h"
#include "core/newick.h"
#include "core/writing_watch.h"
#include "core/pair_count.h"
#include "core/number_text.h"
#include "core/run.h"
#include "core/sparse_merge_loop.h"
#include "io/input_text.h"
#include "io/labels.h"
#include "io/pairs_file.h"
#include "core/precision.h"
#include "system/usable_cpus.h"
#include "io/proximity_input.h"
#include "io/tree_page.h"

namespace py = pybind11;

namespace {

using upgma_python::ArrayView;
using upgma_python::Clustering;
using upgma_python::ElementType;

// Python sees a MemoryError with this text.
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of Result.merges.
template <class Value>
struct MergeRow {
  // The names of the fields are repeated in PYBIND11_NUMPY_DTYPE at module start, and a change
  // here must be made there too. With a float the row is 16 bytes without gaps; with a double that
  // is aligned to 8 bytes it is 24, four of them padding after `size`.
  std::int32_t keep;
  std::int32_t drop;
  std::int32_t size;
  Value value;
};
using SingleMergeRow = MergeRow<float>;
using DoubleMergeRow = MergeRow<double>;

// Only the exact text "double" gives doubles; every other text gives singles, so the name has to
// be checked before it comes here.
core::Precision precision_named(const std::string& name) {
  return name == "double" ? core::Precision::double_ : core::Precision::single;
}

// "single" or "double": the precision named, else the data's own, by the
// one rule of every front end (core::run_precision).
std::string run_precision(const std::optional<std::string>& named, bool data_are_single) {
  // Stays empty when no precision is named, which leaves the choice to the type of the data.
  std::optional<core::Precision> asked;
  if (named) asked = precision_named(*named);
  return core::run_precision(asked, data_are_single) == core::Precision::single ? "single" : "double";
}

const char* const shapes_wanted = "give a square matrix (n, n) or a condensed vector of n(n - 1)/2 values";

// The default arm stands for 8 bytes: element_type_of lets only the sizes 1, 2, 4 and 8 through.
ElementType integer_type(std::size_t size, bool is_signed) {
  switch (size) {
    case 1: return is_signed ? ElementType::int8 : ElementType::uint8;
    case 2: return is_signed ? ElementType::int16 : ElementType::uint16;
    case 4: return is_signed ? ElementType::int32 : ElementType::uint32;
    default: return is_signed ? ElementType::int64 : ElementType::uint64;
  }
}

// Decides by kind, size and byte order together. The kinds with a message of their own throw at
// once; whatever else has no ElementType breaks out of the switch to the general refusal at the
// end.
ElementType element_type_of(const py::array& array) {
  const py::dtype dtype = array.dtype();
  const std::string name = py::str(static_cast<const py::object&>(dtype));
  const auto size = static_cast<std::size_t>(dtype.itemsize());
  // '=' is the machine's own byte order and '|' marks types that have none, such as one-byte
  // integers. A byte-swapped array fails this test and is refused, since its cells are read
  // straight from memory.
  const bool native = dtype.byteorder() == '=' || dtype.byteorder() == '|';
  switch (dtype.kind()) {
    case 'c': throw py::type_error("X holds complex numbers (dtype " + name + "); proximities are real numbers");
    case 'O': throw py::type_error("X is an array of Python objects (dtype object); give real numbers");
    case 'b': throw py::type_error("X holds booleans; give real numbers");
    case 'i':
    case 'u':
      if (native && (size == 1 || size == 2 || size == 4 || size == 8)) return integer_type(size, dtype.kind() == 'i');
      break;
    case 'f':
      // Half precision (2 bytes) matches none of the three sizes and is refused. The test for
      // double comes before the one for long double, so where both have 8 bytes the array counts
      // as float64.
      if (native && size == sizeof(float)) return ElementType::float32;
      if (native && size == sizeof(double)) return ElementType::float64;
      if (native && size == sizeof(long double)) return ElementType::long_double;
      break;
    default: break;
  }
  throw py::type_error("X has dtype " + name + "; give real numbers");
}

// Written as Python prints a tuple: (3, 4) for two dimensions, and (3,) with its comma for one.
std::string shape_text(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < array.ndim(); ++d) text += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// The view borrows the array's memory and owns nothing, so the array must outlive it. Strides are
// numpy's, in bytes, which lets slices and transposed arrays be read without a copy.
ArrayView view_of(const py::array& array) {
  // The element type is settled within this initializer, so an unfit dtype is reported before any
  // fault of the shape.
  ArrayView view{static_cast<const char*>(array.data()), element_type_of(array), array.ndim() == 1, 0, 0, 0};
  // An empty array of three or more dimensions passes by here and gets the message about its
  // dimensions below.
  if (array.ndim() <= 2 && array.size() == 0) throw py::value_error("X is empty: clustering needs at least 2 things");
  if (array.ndim() == 2) {
    if (array.shape(0) != array.shape(1)) {
      throw py::value_error("X has shape " + shape_text(array) + ": a square matrix has as many rows as columns");
    }
    view.count = static_cast<std::size_t>(array.shape(0));
    view.row_stride = array.strides(0);
    view.column_stride = array.strides(1);
  } else if (array.ndim() == 1) {
    const auto length = static_cast<std::size_t>(array.shape(0));
    // A count of 0 stands for a length that no number of things gives: 6 values make 4 things,
    // while 5 values are refused.
    view.count = core::count_of_pairs(length);
    if (view.count == 0) {
      throw py::value_error("X has " + std::to_string(length) +
                            " values: a condensed vector holds n(n - 1)/2 of them, one for each pair of n things "
                            "(1, 3, 6, 10, ...)");
    }
    // The row stride keeps its 0: a condensed vector has only the step from one value to the next.
    view.column_stride = array.strides(0);
  } else if (array.ndim() == 0) {
    throw py::value_error(std::string("X is a single value; ") + shapes_wanted);
  } else {
    throw py::value_error("X has shape " + shape_text(array) + ", " + std::to_string(array.ndim()) +
                          " dimensions; " + shapes_wanted);
  }
  // Only a 1 by 1 square matrix gets here with fewer than 2 things; a condensed vector of one
  // value already holds 2.
  if (view.count < 2) throw py::value_error("X holds 1 thing: clustering needs at least 2");
  // The count is cast to int for the tree further on. A thousand million fits, and so does its
  // double, 2,000,000,000, below the 2,147,483,647 of 32 bits.
  if (view.count > 1'000'000'000) throw py::value_error("X holds more things than a tree can number");
  return view;
}

// The merges' watch, asked after every step with the lock released. At
// most every tenth of a second (asking costs the lock) it lets Python run
// its signal handlers; every hundredth part of the merges, and after the
// last, it calls the caller's `progress(done, total)` (if any). A Ctrl-C's
// KeyboardInterrupt, or what progress raised, stops the merges and is left
// set, to be raised once they have stopped and their memory is freed.
core::MergeWatch merges_watch(const py::object& progress) {
  using Clock = std::chrono::steady_clock;
  static constexpr auto interval = std::chrono::milliseconds(100);
  // `progress` is held by reference, so the caller's object must outlive the watch; a temporary
  // would leave it dangling. `told` is worked out now, while the lock is held, so that most calls
  // need not touch a Python object. The lambda is mutable because it moves `next` forward.
  return [&progress, told = !progress.is_none(), next = Clock::now() + interval](std::int32_t done,
                                                                                std::int32_t total) mutable {
    // Rounded up, so that it is at least 1 when there are merges: 250 merges give a stride of 3,
    // and 50 give 1. A total of 0 gives 0, and done % 0 is undefined; `told` is tested first, so
    // calls of watch(0, 0) need a watch made with None.
    const std::int32_t stride = (total + 99) / 100;
    const bool progress_due = told && (done % stride == 0 || done == total);
    if (!progress_due) {
      const Clock::time_point now = Clock::now();
      // The usual way out, which takes no lock.
      if (now < next) return true;
      next = now + interval;
    }
    const py::gil_scoped_acquire locked;
    // Python runs its signal handlers only on the main thread; elsewhere this returns 0. When a
    // handler raises, the exception is already set and false stops the work.
    if (PyErr_CheckSignals() != 0) return false;
    if (!progress_due) return true;
    try {
      progress(done, total);
      return true;
    } catch (py::error_already_set& raised) {
      // The catch took the exception out of Python's error state; restore puts it back, for the
      // throw py::error_already_set() that follows the run. That state belongs to a thread, so the
      // throw finds it only on the thread that ran the watch.
      raised.restore();
      return false;
    }
  };
}

core::TieRule tie_rule_of(bool group) { return group ? core::TieRule::group : core::TieRule::last; }

Clustering cluster(const py::array& array, bool dissimilarity, bool legacy, std::optional<double> self_similarity,
                   unsigned threads, const std::string& precision, const py::object& progress, bool group) {
  // Everything that needs Python objects, the view, the settings and the watch, is made here
  // before the lock is released.
  const ArrayView view = view_of(array);
  const upgma_python::Settings settings{dissimilarity ? core::DataKind::dissimilarity : core::DataKind::similarity,
                                        legacy ? core::Limits::legacy : core::Limits::none, self_similarity,
                                        os::threads_or_usable_cpus(threads), precision_named(precision),
                                        tie_rule_of(group)};
  const core::MergeWatch watch = merges_watch(progress);
  {
    // `array` holds the caller's data alive while the lock is released.
    const py::gil_scoped_release unlocked;
    // A stop is caught and dropped so that control leaves the block and the lock is taken again:
    // py::error_already_set reads Python's error state and may be made only with the lock held.
    try {
      return upgma_python::cluster(view, settings, watch);
    } catch (const upgma_python::MergesStopped&) {
    } catch (const std::bad_alloc&) {
      const bool single = settings.precision == core::Precision::single;
      // Multiplied as doubles, which cannot wrap as integers can. 50,000 things in single
      // precision take 50,000 * 50,000 * 4 bytes, which is shown as 9.3 GiB.
      const double gib = static_cast<double>(view.count) * static_cast<double>(view.count) *
                         static_cast<double>(single ? sizeof(float) : sizeof(double)) / (1 << 30);
      // A plain C++ exception can be thrown without the lock; the translator registered at module
      // start makes the Python error from it later.
      throw OutOfMemory("not enough memory to cluster " + std::to_string(view.count) + " things: their " +
                        (single ? "single" : "double") + "-precision matrix alone takes " + core::fixed(gib, 1) +
                        " GiB");
    }
  }
  throw py::error_already_set();  // what progress or a signal raised
}

// The merge steps of rows of Result.merges.
template <class Value>
std::vector<core::MergeStep> steps_of(const py::array& merges) {
  // The cast works only once the row types are registered with numpy at module start. unchecked<1>
  // refuses an array that is not one-dimensional, and after that does not check the index.
  const auto typed = merges.cast<py::array_t<MergeRow<Value>>>();
  const auto rows = typed.template unchecked<1>();
  std::vector<core::MergeStep> steps;
  for (py::ssize_t m = 0; m < rows.shape(0); ++m) {
    const MergeRow<Value>& row = rows(m);
    // The number of a merge is not in the row: it is the row's place, counted from 1. A float
    // value widens to double exactly, so nothing is lost on the way back.
    steps.push_back({row.keep, row.drop, row.size, static_cast<std::int32_t>(m + 1), static_cast<double>(row.value)});
  }
  return steps;
}

// A clustering made again from its merges, as pickle keeps it. Throws
// std::invalid_argument (a ValueError) for merges that are no run's.
Clustering from_merges(int count, bool dissimilarity, double self_similarity, const std::string& precision,
                       const py::array& merges, const std::vector<std::tuple<int, int, double, double>>& joined_rows) {
  const core::Precision stored = precision_named(precision);
  std::vector<core::MergeStep> steps =
      stored == core::Precision::single ? steps_of<float>(merges) : steps_of<double>(merges);
  // n things take n - 1 merges. A count of 0 never matches, because the right side is at least 1,
  // and neither does a negative one, which becomes a huge unsigned number.
  if (static_cast<std::size_t>(count) != steps.size() + 1) {
    throw py::value_error("the merges of " + std::to_string(count) + " things are " + std::to_string(count - 1));
  }
  const core::DataKind kind = dissimilarity ? core::DataKind::dissimilarity : core::DataKind::similarity;
  std::vector<core::JoinedGroup> joined;
  for (const auto& [first, last, closest, farthest] : joined_rows) {
    // Merges run from 1 to count - 1, and a joined group spans at least two of them. With 5
    // things, merges 3 to 4 are accepted, while 4 to 5 and 3 to 3 are refused.
    if (first < 1 || first >= last || last >= count) {
      throw py::value_error("a joined group's merges lie outside the merges of the run");
    }
    joined.push_back({first, last, closest, farthest});
  }
  // For dissimilarities the self_similarity passed in is ignored and 0 taken. The warnings list is
  // empty, since there is no matrix here to draw any from.
  return Clustering(core::MergeTree(count, std::move(steps)),
                    core::HeightScale(kind, dissimilarity ? 0.0 : self_similarity), stored, {}, std::move(joined));
}

// The merges on the cells of `array`, a writable C-contiguous condensed
// vector of float32 (single precision) or float64 (double), as their
// working storage; None, the array untouched, when one of them is not a
// finite number.
template <class Value>
std::optional<Clustering> cluster_in_place(py::array_t<Value> array, bool dissimilarity, bool legacy,
                                           std::optional<double> self_similarity, unsigned threads,
                                           const py::object& progress, bool group) {
  // view_of makes the same checks of shape and size as for cluster(), and gives the number of
  // things that the length stands for.
  const ArrayView view = view_of(array);
  const bool single = std::is_same_v<Value, float>;
  // The merges walk the cells as neighbours in memory. A slice with step 2 of a float32 vector has
  // a stride of 8, not 4, and is refused, as is a reversed one, whose stride is negative.
  if (!view.condensed || view.column_stride != sizeof(Value) || !array.writeable()) {
    throw py::value_error(std::string("cluster_in_place needs a writable contiguous ") +
                          (single ? "float32" : "float64") + " condensed vector");
  }
  const upgma_python::Settings settings{dissimilarity ? core::DataKind::dissimilarity : core::DataKind::similarity,
                                        legacy ? core::Limits::legacy : core::Limits::none, self_similarity,
                                        os::threads_or_usable_cpus(threads),
                                        single ? core::Precision::single : core::Precision::double_,
                                        tie_rule_of(group)};
  // The span points into the caller's own memory; the `array` parameter keeps that memory alive
  // while the lock is released.
  const std::span<Value> cells(array.mutable_data(), static_cast<std::size_t>(array.shape(0)));
  const core::MergeWatch watch = merges_watch(progress);
  {
    const py::gil_scoped_release unlocked;
    try {
      // An empty optional goes back to Python as None. Running out of memory is not caught here
      // and reaches Python through pybind11's own MemoryError.
      return upgma_python::cluster_in_place(cells, view.count, settings, watch);
    } catch (const upgma_python::MergesStopped&) {
    }
  }
  throw py::error_already_set();  // what progress or a signal raised
}

template <class Value>
py::array merge_rows(const std::vector<core::MergeStep>& steps) {
  // The layout that steps_of reads back. The merge's own number is left out, since the row's place
  // gives it.
  py::array_t<MergeRow<Value>> rows(static_cast<py::ssize_t>(steps.size()));
  MergeRow<Value>* row = rows.mutable_data();
  // A float64 row has padding after its three integers: zeros, so that the
  // bytes of equal merges are equal (Result compares them).
  if (!steps.empty()) std::memset(static_cast<void*>(row), 0, steps.size() * sizeof(MergeRow<Value>));
  for (const core::MergeStep& step : steps) {
    *row++ = MergeRow<Value>{step.keep_label, step.drop_label, step.new_size, static_cast<Value>(step.merge_value)};
  }
  return rows;
}

// The dtype of the rows follows the precision of the run, so from_merges has to be given that same
// precision to read them.
py::array merges_of(const Clustering& clustering) {
  const std::vector<core::MergeStep>& steps = clustering.tree().merges();
  return clustering.precision() == core::Precision::single ? merge_rows<float>(steps) : merge_rows<double>(steps);
}

py::array_t<std::int32_t> leaf_order_of(const Clustering& clustering) {
  const core::MergeTree& tree = clustering.tree();
  py::array_t<std::int32_t> order(tree.count());
  std::int32_t* thing = order.mutable_data();
  // Positions in the leaf order count from 1, and the things go out with the tree's numbers, not
  // shifted to start from 0.
  for (int p = 1; p <= tree.count(); ++p) *thing++ = tree.thing_at(p);
  return order;
}

py::array_t<double> linkage_of(const Clustering& clustering) {
  // Asked before any work: a linkage matrix cannot hold a height that is not finite, and the
  // caller gets an error that names the merge.
  clustering.refuse_heights_not_finite();
  const core::MergeTree& tree = clustering.tree();
  const std::vector<core::LinkageRow> rows = core::scipy_linkage(tree.merges(), tree.count(), clustering.scale());
  py::array_t<double> linkage({static_cast<py::ssize_t>(rows.size()), py::ssize_t{4}});
  double* out = linkage.mutable_data();
  // std::copy returns the place after the last value written, which is where the next row begins.
  for (const core::LinkageRow& row : rows) out = std::copy(row.begin(), row.end(), out);
  return linkage;
}

template <class Value>
py::array cophenetic_values(const Clustering& clustering) {
  // Widened before the multiplication: 100,000 things have 4,999,950,000 pairs, more than 32 bits
  // can hold.
  const auto n = static_cast<py::ssize_t>(clustering.tree().count());
  py::array_t<Value> values(n * (n - 1) / 2);
  Value* out = values.mutable_data();
  // The array is made and its pointer taken with the lock held; only the filling, which touches no
  // Python object, runs without it.
  const py::gil_scoped_release unlocked;
  clustering.write_cophenetic(out);
  return values;
}

py::array cophenetic_of(const Clustering& clustering) {
  return clustering.precision() == core::Precision::single ? cophenetic_values<float>(clustering)
                                                           : cophenetic_values<double>(clustering);
}

std::optional<double> correlation_of(const Clustering& clustering, const py::array& source) {
  const ArrayView view = view_of(source);
  // The array is the caller's and may have changed since the run. Only the number of things is
  // compared; the cells are read as they now stand.
  if (view.count != static_cast<std::size_t>(clustering.tree().count())) {
    throw py::value_error("the array X has changed its shape since it was clustered");
  }
  const py::gil_scoped_release unlocked;
  return clustering.cophenetic_correlation(view);
}

// The labels upgma-tree refuses, refused here too: Newick would carry them
// raw into files other programs read, and a page shows what Newick would.
void refuse_unfit_labels(const core::Labels& labels) {
  // Labels are numbered as things are, from 1; place 0 belongs to no thing and is skipped.
  for (std::size_t t = 1; t < labels.size(); ++t) {
    if (const std::string refusal = io::unfit_label(t, labels[t]); !refusal.empty()) throw py::value_error(refusal);
  }
  if (const auto repeat = core::repeated_label(labels)) {
    throw py::value_error("things " + std::to_string(repeat->first) + " and " + std::to_string(repeat->second) +
                          " have one label: labels must tell the things apart");
  }
}

// The names of the tree's things: the caller's labels, one a thing, or
// the things' numbers.
core::Labels names_of(const core::MergeTree& tree, const std::optional<std::vector<std::string>>& labels) {
  // Starts from the numbers so that place 0 and the size are right in both cases; the caller's
  // labels then overwrite the places from 1 on.
  core::Labels names = core::thing_numbers(static_cast<std::size_t>(tree.count()));
  if (labels) {
    // Without this check a longer list would be copied past the end of `names`, and a shorter one
    // would leave numbers among the labels.
    if (labels->size() != static_cast<std::size_t>(tree.count())) {
      throw py::value_error("labels holds " + std::to_string(labels->size()) + " labels for " +
                            std::to_string(tree.count()) + " things");
    }
    std::copy(labels->begin(), labels->end(), names.begin() + 1);
  }
  return names;
}

// `node_labels`: one per merge, the support written at each group's node.
std::string newick_of(const Clustering& clustering, std::optional<std::vector<std::string>> labels, bool full,
                      std::optional<std::vector<std::string>> node_labels) {
  const core::MergeTree& tree = clustering.tree();
  const core::Labels names = names_of(tree, labels);
  // Only labels that the caller gave are examined; the things' own numbers need no check.
  if (labels) refuse_unfit_labels(names);
  clustering.refuse_heights_not_finite();
  // A tree of 5 things has 4 merges and so takes 4 node labels.
  if (node_labels && node_labels->size() != static_cast<std::size_t>(tree.merge_count())) {
    throw py::value_error("a node label for each of the " + std::to_string(tree.merge_count()) + " merges");
  }
  // A named object and not a temporary, because the watch keeps a reference to it. Being None, it
  // also makes the calls of watch(0, 0) below valid.
  const py::object no_progress = py::none();
  const core::MergeWatch watch = merges_watch(no_progress);
  std::string text;
  bool stopped = false;
  {
    const py::gil_scoped_release unlocked;
    try {
      // The writer gets a span into `node_labels`, which lives until this function returns. The
      // last argument polls for signals; as no progress is told, the lock is taken at most about
      // ten times a second.
      text = core::newick_text(tree, clustering.scale(), names, full ? core::Branch::full : core::Branch::half,
                               clustering.joined(),
                               node_labels ? std::span<const std::string>(*node_labels) : std::span<const std::string>(),
                               [&watch] { return watch(0, 0); });
    } catch (const core::WritingStopped&) {
      // Only noted here: the Python exception can be thrown only after the block has ended and the
      // lock is held again.
      stopped = true;
    }
  }
  if (stopped) throw py::error_already_set();  // what a signal raised
  return text;
}

// The dendrogram page of the tree, as upgma-tree --html writes it, with
// the certain height of a run on pairs (a merge value) when there is one.
py::bytes page_of(const Clustering& clustering, std::optional<std::vector<std::string>> labels,
                  const std::string& title, std::optional<double> certain_value) {
  const core::MergeTree& tree = clustering.tree();
  const core::Labels names = names_of(tree, labels);
  if (labels) refuse_unfit_labels(names);
  // As for Newick, heights that are not finite are refused before any of the page is written.
  clustering.refuse_heights_not_finite();
  const py::object no_progress = py::none();
  const core::MergeWatch watch = merges_watch(no_progress);
  std::string page;
  bool stopped = false;
  {
    const py::gil_scoped_release unlocked;
    try {
      // The tree, the names and the title are used while the lock is released; they are C++
      // objects, so no Python object is touched.
      page = io::tree_page_html({tree.merges(), clustering.scale(), clustering.precision(), names, title, certain_value,
                                 [&watch] { return watch(0, 0); }});
    } catch (const core::WritingStopped&) {
      stopped = true;
    }
  }
  if (stopped) throw py::error_already_set();  // what a signal raised
  // Bytes, because pybind11 would decode a returned std::string as UTF-8 and fail on a page that
  // holds other bytes.
  return py::bytes(page);
}

// The cells of a matrix read, handed to numpy without a copy: float32 for
// a dat file, float64 for every other format.
template <class Value>
py::array cells_array(core::BasicProximityMatrix<Value>&& read) {
  // Moved to the heap so that the cells can outlive this call, for as long as numpy needs them.
  auto matrix = std::make_unique<core::BasicProximityMatrix<Value>>(std::move(read));
  const auto n = static_cast<py::ssize_t>(matrix->count());
  // Taken before release(), after which `matrix` is null. Numpy reads n * n cells from this
  // address, row after row.
  Value* cells = matrix->row(1).data();
  // The capsule becomes the array's base: when the last array over these cells goes, it deletes
  // the matrix. Without a base, numpy would copy the cells instead.
  const py::capsule owner(matrix.release(),
                          [](void* held) { delete static_cast<core::BasicProximityMatrix<Value>*>(held); });
  return py::array_t<Value>({n, n}, cells, owner);
}

py::object text_object(const std::string& text) {
  // Bytes that are not UTF-8 become lone surrogates, so 0xE9 turns into U+DCE9, and encoding with
  // the same error handler gives the bytes back. The decoder returns a new reference, which is why
  // it is stolen and not borrowed.
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// A matrix file in any format the front ends read: the matrix in the
// precision of its values, its labels, and the line that says where a
// format the content also fits reads other cells (or None). `format`: a
// format's name, or none to tell it from the content as upgma-tree does;
// `data_set`: one of a PHYLIP file's several, from 1.
py::tuple read_matrix(const std::string& path, std::optional<std::size_t> count, std::optional<std::string> format,
                      std::optional<std::size_t> data_set) {
  // Left empty when no format is given, which tells the reader to find it from the content.
  std::optional<io::Format> named;
  if (format) {
    named = io::format_named(*format);
    if (!named) throw py::value_error("format must be one of " + io::format_names() + ", not '" + *format + "'");
  }
  std::optional<io::LabelledMatrix> read;
  {
    const py::gil_scoped_release unlocked;
    // Reading runs without the lock; an io::ReadError thrown here passes through to the translator
    // at module start.
    read = io::read_labelled_matrix(path, named, count, data_set);
  }
  // The variant holds the matrix in one of several value types, and the lambda is compiled for
  // each of them. It takes its argument as non-const because the matrix is moved out at the end.
  return std::visit(
      [&path](auto& cells) {
        py::list names;
        // Label 0 belongs to no thing, so the first name in the list is that of thing 1, the first
        // row of the array.
        for (std::size_t t = 1; t < cells.labels.size(); ++t) names.append(text_object(cells.labels[t]));
        py::object notice = py::none();
        if (cells.other_reading) {
          notice = text_object(
              io::other_reading_text(path, cells.format.format, *cells.other_reading, {"format=", "'"}));
        }
        return py::make_tuple(cells_array(std::move(cells.matrix)), names, notice);
      },
      *read);
}

// The groups of a cut of `clustering`, its tied merge (or None), whether
// that tie splits a group the tie rule `group` joined at once, and whether
// the cut reaches merge `certain_merge` (0: none is uncertain), by the
// cut's own rules.
py::tuple groups_of(const core::Cut& cut, const Clustering& clustering, int certain_merge) {
  // group_of_thing has an unused place 0, hence one element less: thing 1 lands at index 0 of the
  // array.
  py::array_t<std::int32_t> groups(static_cast<py::ssize_t>(cut.group_of_thing.size() - 1));
  std::copy(cut.group_of_thing.begin() + 1, cut.group_of_thing.end(), groups.mutable_data());
  return py::make_tuple(groups, cut.tied_merge ? py::object(py::int_(*cut.tied_merge)) : py::none(),
                        core::cut_splits_joined_group(cut, clustering.joined()), core::cut_reaches(cut, certain_merge));
}

// The stored entries of a sparse matrix, as (row, column, value) with
// things from 0: the pairs below the cutoff; every other pair stands at it.
struct SparseRunResult {
  // A Clustering cannot be made empty, so the caller holds this struct in an optional and fills it
  // once the run has succeeded.
  Clustering clustering;
  std::int32_t certain_merge;
  core::PairsNote note;
};

std::string entry_text(const std::int64_t* rows, const std::int64_t* columns, std::size_t entry) {
  return "X[" + std::to_string(rows[entry]) + ", " + std::to_string(columns[entry]) + "]";
}

// The stored entries as the pairs of the sparse loop, in `Value`, the
// precision of the cells.
template <class Value>
core::ThingPairs<Value> pairs_of_entries(const std::int64_t* rows, const std::int64_t* columns, const double* values,
                                         std::size_t entries, std::size_t count, const std::string& precision) {
  core::ThingPairs<Value> pairs;
  for (std::size_t e = 0; e < entries; ++e) {
    // Tested after the conversion, so that 1e300, finite as a double, is refused in single
    // precision.
    const auto value = static_cast<Value>(values[e]);
    if (!std::isfinite(value)) {
      throw py::value_error(entry_text(rows, columns, e) + " is not a finite number in " + precision + " precision");
    }
    // The sign is tested before the cast to unsigned, and both before the cast to 32 bits below,
    // so a large 64-bit index is refused and not cut down to some other thing.
    if (rows[e] < 0 || columns[e] < 0 || static_cast<std::size_t>(rows[e]) >= count ||
        static_cast<std::size_t>(columns[e]) >= count) {
      throw py::value_error(entry_text(rows, columns, e) + " lies outside the " + std::to_string(count) + " things");
    }
    // Things count from 1 in the core. No entry is skipped, so pair e is always entry e;
    // cluster_pairs_in relies on this when it uses the indices of a conflict to look up `rows`,
    // `columns` and `values`.
    pairs.push_back({static_cast<std::int32_t>(rows[e] + 1), static_cast<std::int32_t>(columns[e] + 1), value});
  }
  return pairs;
}

template <class Value>
py::tuple cluster_pairs_in(const std::int64_t* rows, const std::int64_t* columns, const double* values,
                           std::size_t entries, std::size_t count, bool dissimilarity, double cutoff,
                           std::optional<double> self_similarity, unsigned threads, const std::string& precision,
                           core::TieRule rule) {
  const core::Precision stored = precision_named(precision);
  const core::DataKind kind = dissimilarity ? core::DataKind::dissimilarity : core::DataKind::similarity;
  // The cutoff is brought to the type of the cells first, and the test for a finite number is made
  // on that value.
  const Value psi = core::sparse_cutoff<Value>(cutoff);
  if (!std::isfinite(psi)) throw py::value_error("cutoff must be a finite number in " + precision + " precision");
  core::ThingPairs<Value> pairs = pairs_of_entries<Value>(rows, columns, values, entries, count, precision);
  core::RunSettings settings;
  settings.kind = kind;
  settings.self_similarity = self_similarity;
  settings.threads = os::threads_or_usable_cpus(threads);
  // Sets the bound on memory for the run; a run that would pass it comes back with beyond_memory
  // set, which is handled below.
  settings.most_bytes = io::memory_to_hold();
  settings.tie_rule = rule;
  const py::object no_progress = py::none();
  settings.watch = merges_watch(no_progress);
  std::optional<SparseRunResult> result;
  {
    const py::gil_scoped_release unlocked;
    core::RunOutcome run = core::run_clustering<Value>(core::PairCells<Value>{std::move(pairs), count, psi}, settings);
    if (run.beyond_memory) {
      // The enclosing block has released the lock, so it must be taken again before Python's error
      // is set. error_already_set then picks up that error.
      const py::gil_scoped_acquire locked;
      PyErr_SetString(PyExc_MemoryError, ("X: " + io::pairs_beyond_memory(count, entries, *run.beyond_memory)).c_str());
      throw py::error_already_set();
    }
    if (run.stopped) {
      // The memory of the run is freed before the signal's exception is raised.
    } else if (!run.conflict) {
      // The stored pairs were moved into the run, so from here on only the outcome and the
      // caller's arrays are read.
      result.emplace(SparseRunResult{Clustering(core::MergeTree(static_cast<int>(count), std::move(run.steps)),
                                                run.scale, stored, {}, std::move(run.joined)),
                                     run.certain_merge, run.note});
    } else {
      // Positions in the caller's entries. The message counts things from 1 but quotes cells from
      // 0: an entry at row 2, column 5 is named as things 3 and 6 and as X[2, 5].
      const std::size_t first = run.conflict->first_index, second = run.conflict->second_index;
      const py::gil_scoped_acquire locked;
      throw py::value_error("X holds the pair of things " + std::to_string(rows[second] + 1) + " and " +
                            std::to_string(columns[second] + 1) + " (counting things from 1) twice with two values: " +
                            entry_text(rows, columns, first) + " = " + core::shortest_text(values[first], stored) +
                            " and " + entry_text(rows, columns, second) + " = " +
                            core::shortest_text(values[second], stored));
    }
  }
  // The other refusals have thrown by now, so an empty result means that the watch stopped the
  // run.
  if (!result) throw py::error_already_set();  // what a signal raised
  return py::make_tuple(std::move(result->clustering), result->certain_merge, result->note.beyond_cutoff,
                        result->note.within_cutoff);
}

// The array types turn what is passed into contiguous int64 and float64 arrays, copying where
// needed, so that one index can walk all three data pointers.
py::tuple cluster_pairs(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& row_array,
                        const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& column_array,
                        const py::array_t<double, py::array::c_style | py::array::forcecast>& value_array,
                        std::size_t count, bool dissimilarity, double cutoff, std::optional<double> self_similarity,
                        unsigned threads, const std::string& precision, bool group) {
  const std::size_t entries = static_cast<std::size_t>(value_array.size());
  // All three arrays are read up to the length of the values, so a shorter one would be read past
  // its end.
  if (static_cast<std::size_t>(row_array.size()) != entries || static_cast<std::size_t>(column_array.size()) != entries) {
    throw py::value_error("the rows, columns and values of X differ in length");
  }
  if (count < 2) throw py::value_error("X holds " + std::to_string(count) + " thing: clustering needs at least 2");
  // Both instantiations have one signature, because the values come in as doubles and are narrowed
  // inside; that is what lets a single pointer stand for either.
  auto run = precision_named(precision) == core::Precision::single ? cluster_pairs_in<float> : cluster_pairs_in<double>;
  return run(row_array.data(), column_array.data(), value_array.data(), entries, count, dissimilarity, cutoff,
             self_similarity, threads, precision, tie_rule_of(group));
}

// A pairs file: the pairs with things from 0, their values in `Value` (each
// decimal read as the nearest double, then stored as the nearest `Value`),
// and the names of the things.
template <class Value>
py::tuple read_pairs_in(const std::string& path) {
  std::optional<io::PairsFile<Value>> file;
  const py::object no_progress = py::none();
  const core::MergeWatch watch = merges_watch(no_progress);
  bool stopped = false;
  {
    const py::gil_scoped_release unlocked;
    try {
      // The callback lets Ctrl-C end a long read: when the watch answers false, the reader leaves
      // by throwing ReadingStopped.
      file = io::read_pairs_file<Value>(path, std::nullopt, 0, [&watch] { return watch(0, 0); });
    } catch (const io::ReadingStopped&) {
      stopped = true;
    }
  }
  if (stopped) throw py::error_already_set();  // what a signal raised
  // The arrays are made only now, with the lock held again, since creating numpy arrays needs it.
  const auto n = static_cast<py::ssize_t>(file->pairs.size());
  py::array_t<std::int32_t> rows(n), columns(n);
  py::array_t<Value> values(n);
  std::int32_t* row = rows.mutable_data();
  std::int32_t* column = columns.mutable_data();
  Value* value = values.mutable_data();
  for (std::size_t p = 0; p < file->pairs.size(); ++p) {
    const core::ThingPair<Value>& pair = file->pairs[p];
    // From the file reader's numbers, which start at 1, to Python's indices: the pair (1, 4) goes
    // out as 0 and 3.
    row[p] = pair.first - 1;
    column[p] = pair.second - 1;
    value[p] = pair.value;
  }
  // Place 0 of the names belongs to no thing and is left out, so names[0] in Python fits index 0
  // in the arrays.
  std::vector<std::string> names(file->names.begin() + 1, file->names.end());
  return py::make_tuple(rows, columns, values, names);
}

py::tuple read_pairs(const std::string& path, const std::string& precision) {
  return precision_named(precision) == core::Precision::single ? read_pairs_in<float>(path)
                                                              : read_pairs_in<double>(path);
}

}  // namespace

PYBIND11_MODULE(_upgma, module) {
  module.doc() = "The clustering core of upgma; use the package upgma, which documents it.";
  module.attr("__version__") = UPGMA_VERSION;
  // This must run before any array of merge rows is made or cast; pybind11 has no dtype for the
  // struct until then and raises an error.
  PYBIND11_NUMPY_DTYPE(SingleMergeRow, keep, drop, size, value);
  PYBIND11_NUMPY_DTYPE(DoubleMergeRow, keep, drop, size, value);
  // Exceptions not caught here go on to the translators registered earlier, pybind11's own among
  // them. ClusteringError and OutOfMemory derive from std::runtime_error and would otherwise reach
  // Python as a RuntimeError.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const upgma_python::ClusteringError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const OutOfMemory& error) {
      PyErr_SetString(PyExc_MemoryError, error.what());
    } catch (const io::ReadError& error) {
      // "path:line:column: message"; a path need not be UTF-8.
      const std::string text = io::failure_text(error, "format=", "data_set=");
      // Decoded by hand because PyErr_SetString takes its text as UTF-8. If the decoding fails,
      // message is null and Python's error is already set by the failure.
      PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
      if (message != nullptr) {
        PyErr_SetObject(PyExc_ValueError, message);
        // PyErr_SetObject takes a reference of its own, so the one from the decoder is given up
        // here.
        Py_DECREF(message);
      }
    }
  });

  // No constructor is bound: Python gets a Clustering only from the functions of this module, such
  // as cluster and from_merges.
  py::class_<Clustering>(module, "Clustering")
      .def_property_readonly("count", [](const Clustering& c) { return c.tree().count(); })
      .def_property_readonly("dissimilarity",
                             [](const Clustering& c) { return c.scale().kind() == core::DataKind::dissimilarity; })
      .def_property_readonly("self_similarity", [](const Clustering& c) { return c.scale().self(); })
      .def_property_readonly("warnings", &Clustering::warnings)
      .def("merges", &merges_of)
      .def("joined",
           [](const Clustering& c) {
             py::list groups;
             for (const core::JoinedGroup& g : c.joined()) {
               // The same four values, in the same order, that from_merges takes for each joined
               // group.
               groups.append(py::make_tuple(g.first_merge, g.last_merge, g.closest, g.farthest));
             }
             return groups;
           })
      .def("leaf_order", &leaf_order_of)
      .def("linkage", &linkage_of)
      .def("cophenetic", &cophenetic_of)
      .def("cophenetic_correlation", &correlation_of, py::arg("source"))
      .def("newick", &newick_of, py::arg("labels"), py::arg("full"), py::arg("node_labels") = py::none())
      .def("page", &page_of, py::arg("labels"), py::arg("title"), py::arg("certain_value"))
      .def(
          "cut_into_groups",
          [](const Clustering& c, int groups, int certain_merge) {
            // With 5 things, 1 to 5 groups can be asked for; 0 and 6 are refused here, before the
            // core sees them.
            if (groups < 1 || groups > c.tree().count()) {
              throw py::value_error("k must be from 1 to " + std::to_string(c.tree().count()) + ", not " +
                                    std::to_string(groups));
            }
            return groups_of(core::cut_into_groups(c.tree(), c.scale(), groups), c, certain_merge);
          },
          py::arg("groups"), py::arg("certain_merge") = 0)
      .def(
          "cut_at_height",
          [](const Clustering& c, double height, int certain_merge) {
            // The height goes to the core as given, without a check of its range.
            return groups_of(core::cut_at_height(c.tree(), c.scale(), height), c, certain_merge);
          },
          py::arg("height"), py::arg("certain_merge") = 0);

  module.def("run_precision", &run_precision, py::arg("named"), py::arg("data_are_single"));
  upgma_python::add_distances(module);
  module.def("read_matrix", &read_matrix, py::arg("path"), py::arg("count"), py::arg("format"),
             py::arg("data_set"));
  module.def("from_merges", &from_merges, py::arg("count"), py::arg("dissimilarity"), py::arg("self_similarity"),
             py::arg("precision"), py::arg("merges"), py::arg("joined"));
  module.def("cluster_pairs", &cluster_pairs, py::arg("rows"), py::arg("columns"), py::arg("values"), py::arg("count"),
             py::arg("dissimilarity"), py::arg("cutoff"), py::arg("self_similarity"), py::arg("threads"),
             py::arg("precision"), py::arg("group"));
  module.def("read_pairs", &read_pairs, py::arg("path"), py::arg("precision"));
  module.def("cluster", &cluster, py::arg("array"), py::arg("dissimilarity"), py::arg("legacy"),
             py::arg("self_similarity"), py::arg("threads"), py::arg("precision"), py::arg("progress"),
             py::arg("group"));
  // noconvert refuses an array of another dtype. With conversion allowed, pybind11 could pass a
  // converted copy, and the merges would then use that copy as their storage and not the caller's
  // array.
  module.def("cluster_in_place", &cluster_in_place<float>, py::arg("array").noconvert(), py::arg("dissimilarity"),
             py::arg("legacy"), py::arg("self_similarity"), py::arg("threads"), py::arg("progress"), py::arg("group"));
  // A name of its own and not an overload, so the caller chooses the dtype by the function it
  // calls.
  module.def("cluster_in_place_double", &cluster_in_place<double>, py::arg("array").noconvert(),
             py::arg("dissimilarity"), py::arg("legacy"), py::arg("self_similarity"), py::arg("threads"),
             py::arg("progress"), py::arg("group"));
  upgma_python::add_bootstrap_functions(module);
}
