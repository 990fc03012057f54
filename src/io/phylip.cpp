#include "io/phylip.h"

#include <optional>
#include <vector>

#include "io/numbers.h"


namespace io {
namespace {

enum class NameStyle { relaxed, strict };
constexpr std::size_t strict_name_width = 10;

enum class Shape { square, lower, lower_with_diagonal, upper, upper_with_diagonal };

std::size_t values_of_row(Shape shape, std::size_t row, std::size_t count) {
  switch (shape) {
    case Shape::square: return count;
    case Shape::lower: return row - 1;
    case Shape::lower_with_diagonal: return row;
    case Shape::upper: return count - row;
    case Shape::upper_with_diagonal: return count - row + 1;
  }
  return count;
}

void skip_empty_lines(TextSource& source) {
  for (;;) {
    source.skip_blanks();
    if (source.at_end() || source.peek() != '\n') return;
    source.take();
  }
}

template <class Cell>
class PhylipReader {
 public:
  // The `last` reader of the input forgets its bytes as it goes.
  PhylipReader(InputText& input, NameStyle style, bool last) : source_(input, last), style_(style) {}

  // Every data set of the file, one after another: after the rows of one,
  // a line that begins with a digit begins the next with its count.
  std::vector<MatrixInput<Cell>> read() {
    std::vector<MatrixInput<Cell>> data_sets;
    do {
      data_sets.push_back(read_data_set());
      skip_empty_lines(source_);
    } while (!source_.at_end() && is_digit(source_.peek()));
    if (!source_.at_end()) {
      fail(source_.place(), count_word() + " is below the rows the file holds: line " +
                                std::to_string(source_.place().line) + " holds text after the " +
                                count_text(count_, "row") + " of the matrix");
    }
    return data_sets;
  }

  // The rows read whole, to tell which way of reading names fits better.
  std::size_t rows_read() const { return rows_read_; }
  // Whether the reading stopped at a count that the rows do not bear out:
  // the clearest account of a file that neither way reads.
  bool count_fault() const { return count_fault_; }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  MatrixInput<Cell> read_data_set() {
    ++data_set_;
    labels_.clear();
    read_count();
    // The cells go into the matrix as their rows are read; a fault frees it.
    matrix_ = core::BasicProximityMatrix<Cell>(count_);
    for (std::size_t row = 1; row <= count_; ++row) read_row(row);
    return {std::move(matrix_), std::move(labels_)};
  }

  // Faults after the first data set say which data set they are in.
  [[noreturn]] void fail(Place place, const std::string& message) const {
    source_.fail(place, data_set_ > 1 ? "data set " + std::to_string(data_set_) + ": " + message : message);
  }

  // "the count 5 (line 1)", in a fault of the count.
  std::string count_word() {
    count_fault_ = true;
    return "the count " + std::to_string(count_) + " (line " + std::to_string(count_place_.line) + ")";
  }

  void read_count() {
    skip_empty_lines(source_);
    if (source_.at_end()) source_.fail({}, "the file holds no values");
    const Word word = take_word(source_);
    std::size_t count = 0;
    for (char c : word.text) {
      if (c < '0' || c > '9' || count > 1'000'000'000) {
        fail(word.place, shown(word.text) + " is not the count of things that a PHYLIP matrix begins with");
      }
      count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    check_count(source_, word.place, count);
    // The fewest values: a triangle below the diagonal, a byte and a
    // separator each.
    if ((count - 1) * count / 2 > source_.size() / 2 + 1) {
      source_.fail(word.place, count_text(count, "thing") + " cannot be in " + std::to_string(source_.size()) +
                                   " bytes: their triangle alone holds " + std::to_string((count - 1) * count / 2) +
                                   " values");
    }
    source_.skip_blanks();
    if (source_.peek() != '\n') fail(source_.place(), "text after the count of things on the first line");
    source_.take();
    count_ = count;
    count_place_ = word.place;
    labels_.resize(1);
  }

  Word read_name(std::size_t row) {
    skip_empty_lines(source_);
    if (source_.at_end()) {
      fail(source_.place(), count_word() + " is above the " + count_text(row - 1, "row") + " the file holds");
    }
    Word name{{}, source_.place()};
    if (style_ == NameStyle::relaxed) {
      name = take_word(source_);
    } else {
      while (name.text.size() < strict_name_width && source_.peek() != '\n') name.text += source_.take();
      while (!name.text.empty() && is_blank(name.text.back())) name.text.pop_back();
    }
    return name;
  }

  struct Value {
    Cell value;
    Place place;
  };

  void read_row(std::size_t row) {
    const Word name = read_name(row);
    labels_.push_back({name.text, name.place});
    std::vector<Value>& values = row == 1 ? first_row_ : row_;
    values.clear();
    values_on_line(values, nullptr);
    if (row == 1) {
      shape_ = shape_of_first_row(values.size());
      first_row_values_ = values.size();
    }
    if (row == 2) {
      shape_ = shape_at_second_row(values.size());
      if (shape_ == Shape::upper && values.size() == count_ - 1 && !is_number(name.text)) count_above_square(name);
    }
    const std::size_t wanted = values_of_row(shape_, row, count_);
    const RunOn run_on{row, wanted};
    while (values.size() < wanted) {
      skip_empty_lines(source_);
      if (source_.at_end()) {
        fail(source_.place(), "the file ends in row " + std::to_string(row) + " after " +
                                  std::to_string(values.size()) + " of its " + count_text(wanted, "value"));
      }
      values_on_line(values, &run_on);
    }
    if (values.size() > wanted) {
      if (row == 1 && shape_ == Shape::square) {
        fail(values[wanted].place, count_word() + " is below the rows the file holds: row 1 holds " +
                                       count_text(values.size(), "value"));
      }
      fail(values[wanted].place, "row " + std::to_string(row) + " holds more than " + count_text(wanted, "value"));
    }
    // The first row's shape is known once the second row's line is read.
    if (row == 2) place_row(1, first_row_);
    if (row >= 2) place_row(row, values);
    ++rows_read_;
  }

  // A row whose values run on over the lines below.
  struct RunOn {
    std::size_t row;
    std::size_t wanted;
  };

  // Adds the values on the rest of the line; the line end is taken. A row
  // that runs on (`run_on`) to a line that begins with a word that is no
  // number has met the next row: its count is above the rows.
  void values_on_line(std::vector<Value>& values, const RunOn* run_on) {
    bool first = true;
    for (source_.skip_blanks(); source_.peek() != '\n'; source_.skip_blanks(), first = false) {
      const Word word = take_word(source_);
      if (run_on != nullptr && first && !is_number(word.text)) {
        fail(word.place, count_word() + " is above the rows the file holds: row " + std::to_string(run_on->row) +
                             " has " + std::to_string(values.size()) + " of its " +
                             count_text(run_on->wanted, "value") + " where line " + std::to_string(word.place.line) +
                             " begins with " + shown(word.text) + ", which is not a number");
      }
      values.push_back({value_of<Cell>(source_, word), word.place});
    }
    source_.take();
  }

  Shape shape_of_first_row(std::size_t values) const {
    if (values == 0) return Shape::lower;
    if (values == 1) return Shape::lower_with_diagonal;
    if (values == count_ - 1) return Shape::upper;
    return Shape::square;
  }

  // N - 1 values on the first two rows' lines: no upper triangle but a
  // square whose count is one above its rows, said as a square's first row
  // that runs on to the second row's name says it.
  [[noreturn]] void count_above_square(const Word& second_name) {
    fail(second_name.place, count_word() + " is above the rows the file holds: row 1 has " +
                                std::to_string(first_row_values_) + " of its " + count_text(count_, "value") +
                                " where line " + std::to_string(second_name.place.line) + " begins with " +
                                shown(second_name.text) + ", which is not a number");
  }

  // The second row settles what the first leaves open: N values on the
  // first row's line begin a square or an upper triangle with the diagonal,
  // one value of two things a lower triangle with the diagonal or an upper
  // one without.
  Shape shape_at_second_row(std::size_t values) const {
    if (shape_ == Shape::square && first_row_values_ == count_ && values == count_ - 1) {
      return Shape::upper_with_diagonal;
    }
    if (shape_ == Shape::lower_with_diagonal && count_ == 2 && values == 0) return Shape::upper;
    return shape_;
  }

  // The cells of row `row` in the matrix, and their mirrors in a triangle.
  void place_row(std::size_t row, const std::vector<Value>& values) {
    auto value = values.begin();
    switch (shape_) {
      case Shape::square:
        for (std::size_t c = 1; c <= count_; ++c, ++value) matrix_.at(row, c) = value->value;
        return;
      case Shape::upper:
      case Shape::upper_with_diagonal:
        if (shape_ == Shape::upper_with_diagonal) matrix_.at(row, row) = (value++)->value;
        for (std::size_t c = row + 1; c <= count_; ++c, ++value) matrix_.at(row, c) = matrix_.at(c, row) = value->value;
        return;
      case Shape::lower:
      case Shape::lower_with_diagonal:
        for (std::size_t c = 1; c < row; ++c, ++value) matrix_.at(row, c) = matrix_.at(c, row) = value->value;
        if (shape_ == Shape::lower_with_diagonal) matrix_.at(row, row) = value->value;
        return;
    }
  }

  TextSource source_;
  NameStyle style_;
  std::size_t count_ = 0;
  Shape shape_ = Shape::square;
  std::size_t first_row_values_ = 0;  // on the first row's line
  Place count_place_{};
  std::size_t data_set_ = 0;  // from 1
  core::BasicProximityMatrix<Cell> matrix_;
  std::vector<Value> first_row_, row_;  // with their places
  std::size_t rows_read_ = 0;  // in every data set so far
  bool count_fault_ = false;
  std::vector<FileLabel> labels_;
};

}  // namespace

template <class Cell>
std::vector<MatrixInput<Cell>> read_phylip_data_sets(InputText& input) {
  std::optional<ReadError> relaxed_error;
  std::size_t relaxed_rows = 0;
  bool relaxed_count_fault = false;
  // The strict way reads the bytes the relaxed way read: kept, unless the
  // input can be read again.
  const bool reread = input.can_reread();
  {
    PhylipReader<Cell> relaxed(input, NameStyle::relaxed, reread);
    try {
      return relaxed.read();
    } catch (const ReadError& error) {
      relaxed_error = error;
      relaxed_rows = relaxed.rows_read();
      relaxed_count_fault = relaxed.count_fault();
    }
  }
  if (reread) input.reread();
  PhylipReader<Cell> strict(input, NameStyle::strict, true);
  try {
    return strict.read();
  } catch (const ReadError&) {
    if (strict.rows_read() > relaxed_rows && !relaxed_count_fault) throw;
    throw *relaxed_error;
  }
}

template <class Cell>
MatrixInput<Cell> read_phylip(InputText& input, std::optional<std::size_t> data_set) {
  std::vector<MatrixInput<Cell>> data_sets = read_phylip_data_sets<Cell>(input);
  if (data_set && *data_set > data_sets.size()) throw no_such_data_set(input.path(), data_sets.size(), *data_set);
  if (!data_set && data_sets.size() > 1) {
    ReadError error = read_error_at(input.path(), {}, "holds " + std::to_string(data_sets.size()) +
                                                          " data sets, one after another, where one matrix is read");
    error.data_sets = data_sets.size();
    throw error;
  }
  return std::move(data_sets[data_set ? *data_set - 1 : 0]);
}

template std::vector<MatrixInput<float>> read_phylip_data_sets(InputText&);
template std::vector<MatrixInput<double>> read_phylip_data_sets(InputText&);
template MatrixInput<float> read_phylip(InputText&, std::optional<std::size_t>);
template MatrixInput<double> read_phylip(InputText&, std::optional<std::size_t>);

}  // namespace io
