#include "io/phylip.h"

#include <optional>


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
  PhylipReader(InputText& input, NameStyle style) : source_(input), style_(style) {}

  MatrixInput<Cell> read() {
    read_count();
    for (std::size_t row = 1; row <= count_; ++row) read_row(row);
    skip_empty_lines(source_);
    if (!source_.at_end()) {
      source_.fail(source_.place(), "text after the " + count_text(count_, "row") + " of the matrix");
    }
    return {matrix(), std::move(labels_)};
  }

  // The rows read whole, to tell which way of reading names fits better.
  std::size_t rows_read() const { return cells_rows_; }

 private:
  void read_count() {
    skip_empty_lines(source_);
    if (source_.at_end()) source_.fail({}, "the file holds no values");
    const Word word = take_word(source_);
    std::size_t count = 0;
    for (char c : word.text) {
      if (c < '0' || c > '9' || count > 1'000'000'000) {
        source_.fail(word.place, shown(word.text) + " is not the count of things that a PHYLIP matrix begins with");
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
    if (source_.peek() != '\n') source_.fail(source_.place(), "text after the count of things on the first line");
    source_.take();
    count_ = count;
    labels_.resize(1);
  }

  Word read_name(std::size_t row) {
    skip_empty_lines(source_);
    if (source_.at_end()) source_.fail(source_.place(), "the file ends after " + count_text(row - 1, "row") +
                                                            " of " + std::to_string(count_));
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
    std::vector<Value> values = values_on_line();
    if (row == 1) {
      shape_ = shape_of_first_row(values.size());
      first_row_values_ = values.size();
    }
    if (row == 2) shape_ = shape_at_second_row(values.size());
    const std::size_t wanted = values_of_row(shape_, row, count_);
    while (values.size() < wanted) {
      skip_empty_lines(source_);
      if (source_.at_end()) {
        source_.fail(source_.place(), "the file ends in row " + std::to_string(row) + " after " +
                                          std::to_string(values.size()) + " of its " + count_text(wanted, "value"));
      }
      const std::vector<Value> more = values_on_line();
      values.insert(values.end(), more.begin(), more.end());
    }
    if (values.size() > wanted) {
      source_.fail(values[wanted].place, "row " + std::to_string(row) + " holds more than " + count_text(wanted, "value"));
    }
    for (const Value& value : values) cells_.push_back(value.value);
    ++cells_rows_;
  }

  // The values on the rest of the line; the line end is taken.
  std::vector<Value> values_on_line() {
    std::vector<Value> values;
    for (source_.skip_blanks(); source_.peek() != '\n'; source_.skip_blanks()) {
      const Word word = take_word(source_);
      values.push_back({value_of<Cell>(source_, word), word.place});
    }
    source_.take();
    return values;
  }

  Shape shape_of_first_row(std::size_t values) const {
    if (values == 0) return Shape::lower;
    if (values == 1) return Shape::lower_with_diagonal;
    if (values == count_ - 1) return Shape::upper;
    return Shape::square;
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

  core::BasicProximityMatrix<Cell> matrix() const {
    if (shape_ == Shape::square) return square_matrix(cells_, count_);
    core::BasicProximityMatrix<Cell> matrix(count_);
    std::size_t k = 0;
    if (shape_ == Shape::upper || shape_ == Shape::upper_with_diagonal) {
      for (std::size_t r = 1; r <= count_; ++r) {
        if (shape_ == Shape::upper_with_diagonal) matrix.at(r, r) = cells_[k++];
        for (std::size_t c = r + 1; c <= count_; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = cells_[k];
      }
      return matrix;
    }
    for (std::size_t r = 1; r <= count_; ++r) {
      for (std::size_t c = 1; c < r; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = cells_[k];
      if (shape_ == Shape::lower_with_diagonal) matrix.at(r, r) = cells_[k++];
    }
    return matrix;
  }

  TextSource source_;
  NameStyle style_;
  std::size_t count_ = 0;
  Shape shape_ = Shape::square;
  std::size_t first_row_values_ = 0;  // on the first row's line
  std::vector<Cell> cells_;
  std::size_t cells_rows_ = 0;
  std::vector<FileLabel> labels_;
};

}  // namespace

template <class Cell>
MatrixInput<Cell> read_phylip(InputText& input) {
  std::optional<ReadError> relaxed_error;
  std::size_t relaxed_rows = 0;
  {
    PhylipReader<Cell> relaxed(input, NameStyle::relaxed);
    try {
      return relaxed.read();
    } catch (const ReadError& error) {
      relaxed_error = error;
      relaxed_rows = relaxed.rows_read();
    }
  }
  PhylipReader<Cell> strict(input, NameStyle::strict);
  try {
    return strict.read();
  } catch (const ReadError&) {
    if (strict.rows_read() > relaxed_rows) throw;
    throw *relaxed_error;
  }
}

template MatrixInput<float> read_phylip(InputText&);
template MatrixInput<double> read_phylip(InputText&);

}  // namespace io
