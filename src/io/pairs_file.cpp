#include "io/pairs_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/fan_out.h"
#include "io/byte_order_mark.h"
#include "io/input_text.h"
#include "io/labels.h"
#include "io/numbers.h"
#include "io/read_error.h"
#include "system/mapped_memory.h"
#include "system/system_calls.h"
#include "system/usable_cpus.h"

namespace io {
namespace {

// The longest line a pairs file may have, far beyond two names and a value.
constexpr std::size_t longest_line = std::size_t{8} << 20;

bool is_field_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The line feed is left out so that skipping blanks stops at the end of a line; a carriage return
// counts as a blank, which drops it from CRLF lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The slices' tables are mapped each on its own, so that what a parsing
// thread frees goes back to the system.
using os::MappedVector;

// Names to numbers from 0, in the order they were added, on open
// addressing; the names themselves are kept where the caller keeps them.
// A slot holds the high half of its name's hash beside the number, so
// that a probe compares names only where the hashes agree.
class NameTable {
 public:
  // The number of slots stays a power of two, which lets `mask` stand in for a remainder.
  NameTable() : slots_(1024, empty) {}

  // The number of `name`, and whether it was added just now.
  std::pair<std::uint32_t, bool> find_or_add(std::string_view name) {
    if (2 * (names_.size() + 1) > slots_.size()) grow();
    const std::uint64_t hash = hash_of(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots_[at];
      if (slot == empty) {
        const auto id = static_cast<std::uint32_t>(names_.size());
        slots_[at] = slot_of(hash, id);
        names_.push_back(name);
        return {id, true};
      }
      if (holds(slot, hash, name)) return {static_cast<std::uint32_t>(slot), false};
    }
  }
  std::optional<std::uint32_t> find(std::string_view name) const {
    const std::uint64_t hash = hash_of(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots_[at];
      if (slot == empty) return std::nullopt;
      if (holds(slot, hash, name)) return static_cast<std::uint32_t>(slot);
    }
  }
  const MappedVector<std::string_view>& names() const { return names_; }

 private:
  static constexpr std::uint64_t empty = std::numeric_limits<std::uint64_t>::max();
  static std::uint64_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }
  static std::uint64_t slot_of(std::uint64_t hash, std::uint32_t id) { return (hash & ~std::uint64_t{0xFFFFFFFF}) | id; }
  bool holds(std::uint64_t slot, std::uint64_t hash, std::string_view name) const {
    return (slot >> 32) == (hash >> 32) && same_name(names_[static_cast<std::uint32_t>(slot)], name);
  }
  // Names are mostly short: compared in place, not by a call.
  static bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  void grow() {
    MappedVector<std::uint64_t> slots(2 * slots_.size(), empty);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < names_.size(); ++id) {
      const std::uint64_t hash = hash_of(names_[id]);
      std::size_t at = hash & mask;
      while (slots[at] != empty) at = (at + 1) & mask;
      slots[at] = slot_of(hash, id);
    }
    slots_ = std::move(slots);
  }
  MappedVector<std::uint64_t> slots_;
  MappedVector<std::string_view> names_;
};

// Text kept for the names of the whole file, in blocks that never move.
class NameStore {
 public:
  std::string_view keep(std::string_view name) {
    // A name that does not fit starts a new block and the rest of the old one stays unused. A name
    // over 1 MiB gets a block of its own size.
    if (name.size() > room_) {
      const std::size_t size = std::max<std::size_t>(std::size_t{1} << 20, name.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      next_ = blocks_.back().get();
      room_ = size;
    }
    std::memcpy(next_, name.data(), name.size());
    const std::string_view kept(next_, name.size());
    next_ += name.size();
    room_ -= name.size();
    return kept;
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

struct SliceFailure {
  std::size_t line;  // within the slice, from 0
  // Counted from 1; 0 when the failure concerns the whole line.
  std::size_t column;
  std::string message;
};

// A name as a slice's pairs number it: the file's number (from 0) of a
// name that the slices before its round named, or else the slice's own
// number of the name with the top bit set.
constexpr std::uint32_t new_name = std::uint32_t{1} << 31;

template <class Value>
struct LocalPair {
  std::uint32_t first, second;
  Value value;
};

// What one slice of whole lines holds.
template <class Value>
struct SliceResult {
  MappedVector<LocalPair<Value>> pairs;
  NameTable names;                      // the names that the slices before its round did not name
  MappedVector<std::int32_t> thing_of;  // by the slice's own number: the thing, from 1
  std::vector<std::pair<std::size_t, std::size_t>> anchors;  // (pair, line) within the slice
  std::size_t lines = 0;
  std::optional<SliceFailure> failure;
};

// A field as a message shows it: quoted, its bytes that are no printable
// text escaped as every reader escapes them (io::shown), its first 40
// bytes only.
std::string shown_field(std::string_view field) {
  constexpr std::size_t longest = 40;
  std::string text = io::shown(field.substr(0, longest));
  if (field.size() > longest) text.insert(text.size() - 1, "...");
  return text;
}

// `known` is only read while the slices of a round are parsed, so that
// they look their names up in it at once.
template <class Value>
void parse_slice(std::string_view text, const NameTable& known, SliceResult<Value>& result) {
  auto number_of = [&](std::string_view name) {
    const std::optional<std::uint32_t> id = known.find(name);
    return id ? *id : result.names.find_or_add(name).first | new_name;
  };
  std::size_t at = 0, line = 0;
  bool run_broken = true;
  while (at < text.size()) {
    const std::size_t line_start = at;
    std::string_view fields[3];
    std::size_t columns[3] = {};
    int count = 0;
    for (;;) {
      while (at < text.size() && is_blank(text[at])) ++at;
      if (at >= text.size() || text[at] == '\n') break;
      const std::size_t start = at;
      while (at < text.size() && !is_field_end(text[at])) ++at;
      if (count < 3) {
        fields[count] = text.substr(start, at - start);
        columns[count] = start - line_start + 1;
      }
      ++count;
    }
    ++at;  // the line feed
    if (count == 0) {
      run_broken = true;
    } else if (count != 3) {
      result.failure = SliceFailure{line, 0, "a line of a pairs file holds two names and a value, this one " +
                                                 std::to_string(count) + (count == 1 ? " field" : " fields")};
      return;
    } else {
      // As the csv and tsv readers convert it: the nearest double, then
      // in single precision the nearest float, so that a pairs file and
      // its csv twin give the same cells.
      const std::optional<Value> value = convert_value<Value>(fields[2]).value;
      if (!value || !std::isfinite(*value)) {
        result.failure = SliceFailure{line, columns[2], shown_field(fields[2]) + " is not a finite number"};
        return;
      }
      if (run_broken) result.anchors.emplace_back(result.pairs.size(), line);
      run_broken = false;
      const std::uint32_t first = number_of(fields[0]);
      result.pairs.push_back(LocalPair<Value>{first, number_of(fields[1]), *value});
    }
    ++line;
  }
  result.lines = line;
}

// The bytes of the first line of the file when it is a header, as
// mothur's and most tools' tables begin (`seq1 seq2 dist`): three fields
// of which the third is a word: not written as a number, nor begun as one
// (`0.1x` is a value written wrong, refused on its line); else 0.
std::size_t header_bytes(std::string_view text) {
  const std::size_t line_end = text.find('\n');
  const std::string_view line = text.substr(0, line_end);
  std::string_view fields[4];
  int count = 0;
  for (std::size_t at = 0; at < line.size() && count < 4;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at >= line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !is_field_end(line[at])) ++at;
    fields[count++] = line.substr(start, at - start);
  }
  if (count != 3 || is_number(fields[2])) return 0;
  const char lead = fields[2].front();
  if ((lead >= '0' && lead <= '9') || lead == '+' || lead == '-' || lead == '.') return 0;
  return line_end == std::string_view::npos ? text.size() : line_end + 1;
}

class FileReader {
 public:
  // "-": standard input, as for every other format; it stays open.
  // Slices of about `slice_bytes`, each ending at a line end.
  FileReader(const std::string& path, std::size_t slice_bytes)
      : path_(path), owned_(path != "-"), slice_bytes_(std::max<std::size_t>(1, slice_bytes)) {
    // As Python's open refuses it: the system would open a shorter path.
    if (path.find('\0') != std::string::npos) throw io::read_error_at(io::shown(path), 0, 0, "embedded null byte in the path");
    fd_ = owned_ ? calls_.open_existing(path.c_str()) : os::standard_input;
    if (fd_ < 0) throw io::read_error_at(path, 0, 0, open_failure(-fd_));
    os::FileStatus status;
    if (calls_.status(fd_, status) == 0 && status.folder) {
      if (owned_) calls_.close(fd_);
      throw io::read_error_at(path, 0, 0, open_failure(EISDIR));
    }
  }
  ~FileReader() {
    if (owned_) calls_.close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The next slice of whole lines (the last one may lack its line feed);
  // empty at the end of the file.
  std::string next_slice(const std::function<bool()>& keep_going) {
    std::string slice = std::move(carried_);
    carried_.clear();
    fill(slice, slice.size() + slice_bytes_, keep_going);
    // A slice ends at its last line end; one that holds none yet is read
    // on up to the longest line.
    while (!ended_) {
      const std::size_t last_line_end = slice.rfind('\n');
      if (last_line_end != std::string::npos) {
        carried_.assign(slice, last_line_end + 1);
        slice.resize(last_line_end + 1);
        break;
      }
      if (slice.size() >= longest_line) {
        throw io::read_error_at(path_, 0, 0, "holds a line longer than " + std::to_string(longest_line >> 20) +
                                                    " MiB: not a pairs file");
      }
      fill(slice, std::min(longest_line, 2 * slice.size()), keep_going);
    }
    if (first_) {
      first_ = false;
      if (std::string_view(slice).starts_with(byte_order_mark)) slice.erase(0, byte_order_mark.size());
    }
    return slice;
  }
  bool ended() const { return ended_ && carried_.empty(); }

 private:
  // Reads into `slice` until it holds `size` bytes or the file ends.
  void fill(std::string& slice, std::size_t size, const std::function<bool()>& keep_going) {
    std::size_t filled = slice.size();
    slice.resize(size);
    while (filled < slice.size() && !ended_) {
      const long got = calls_.read(fd_, slice.data() + filled, slice.size() - filled);
      if (got < 0) throw io::read_error_at(path_, 0, 0, "cannot be read: " + std::generic_category().message(static_cast<int>(-got)));
      if (got == 0) ended_ = true;
      filled += static_cast<std::size_t>(got);
      if (keep_going && !keep_going()) throw ReadingStopped{};
    }
    slice.resize(filled);
  }

  os::SystemCalls& calls_ = os::posix_system_calls();
  std::string path_;
  bool owned_;
  std::size_t slice_bytes_;
  int fd_ = -1;
  std::string carried_;
  bool ended_ = false;
  bool first_ = true;
};

template <class Value>
class PairsAssembler {
 public:
  PairsAssembler(const std::string& path, const std::optional<core::Labels>& labels, PairsFile<Value>& file)
      : path_(path), labelled_(labels.has_value()), file_(file) {
    // Entry 0 stays empty, so that thing t is names[t].
    file_.names.assign(1, std::string());
    if (!labels) return;
    // Label t gets number t - 1 in the table; adding 1 to a number found there gives the thing
    // back.
    for (std::size_t t = 1; t < labels->size(); ++t) things_.find_or_add(store_.keep((*labels)[t]));
  }

  // Numbers the slice's names after those of the slices before it, and
  // adds its pairs.
  void add(SliceResult<Value>& slice, std::size_t first_line) {
    if (slice.failure) {
      throw io::read_error_at(path_, first_line + slice.failure->line, slice.failure->column,
                                 std::move(slice.failure->message));
    }
    MappedVector<std::int32_t>& thing_of = slice.thing_of;
    thing_of.assign(slice.names.names().size(), 0);
    for (std::size_t local = 0; local < thing_of.size(); ++local) {
      const std::string_view name = slice.names.names()[local];
      if (labelled_) throw unknown_name(slice, static_cast<std::uint32_t>(local), first_line);
      // Perhaps added by a slice before it in this round.
      std::optional<std::uint32_t> id = things_.find(name);
      if (!id) {
        refuse_unfit(name, slice, static_cast<std::uint32_t>(local), first_line);
        id = things_.find_or_add(store_.keep(name)).first;
      }
      thing_of[local] = static_cast<std::int32_t>(*id + 1);
    }
    for (const auto& [pair, line] : slice.anchors) {
      file_.anchors.push_back({file_.pairs.size() + pair, first_line + line});
    }
    auto thing = [&](std::uint32_t number) {
      return (number & new_name) != 0 ? thing_of[number & ~new_name] : static_cast<std::int32_t>(number + 1);
    };
    for (const LocalPair<Value>& pair : slice.pairs) file_.pairs.push_back({thing(pair.first), thing(pair.second), pair.value});
  }

  const NameTable& known() const { return things_; }

  void finish() {
    // The names are copied out, since the store ends with the assembler; labels that stand in no
    // pair are included.
    file_.names.reserve(things_.names().size() + 1);
    for (const std::string_view name : things_.names()) file_.names.emplace_back(name);
  }

 private:
  // The line of the file where the slice's new name `local` first stands.
  static std::size_t line_of_name(const SliceResult<Value>& slice, std::uint32_t local, std::size_t first_line) {
    std::size_t pair = 0;
    while (slice.pairs[pair].first != (local | new_name) && slice.pairs[pair].second != (local | new_name)) ++pair;
    std::size_t anchor = 0;
    while (anchor + 1 < slice.anchors.size() && slice.anchors[anchor + 1].first <= pair) ++anchor;
    return first_line + slice.anchors[anchor].second + (pair - slice.anchors[anchor].first);
  }

  io::ReadError unknown_name(const SliceResult<Value>& slice, std::uint32_t local, std::size_t first_line) const {
    return io::read_error_at(path_, line_of_name(slice, local, first_line), 0,
                             shown_field(slice.names.names()[local]) + " is not in the labels file");
  }

  // A name is a label of the tree: refused as a labels file refuses it,
  // by the number it would have.
  void refuse_unfit(std::string_view name, const SliceResult<Value>& slice, std::uint32_t local,
                    std::size_t first_line) const {
    std::string refusal = io::unfit_label(things_.names().size() + 1, name);
    if (refusal.empty()) return;
    throw io::read_error_at(path_, line_of_name(slice, local, first_line), 0, std::move(refusal));
  }

  std::string path_;
  bool labelled_;
  PairsFile<Value>& file_;
  NameTable things_;
  NameStore store_;
};

}  // namespace

template <class Value>
std::size_t PairsFile<Value>::line_of_pair(std::size_t index) const {
  const auto after = std::upper_bound(anchors.begin(), anchors.end(), index,
                                      [](std::size_t i, const Anchor& a) { return i < a.first_pair; });
  const Anchor& anchor = *(after - 1);
  return anchor.line + (index - anchor.first_pair);
}

template <class Value>
PairsFile<Value> read_pairs_file(const std::string& path, const std::optional<core::Labels>& labels,
                                 unsigned threads, const std::function<bool()>& keep_going,
                                 std::size_t slice_bytes) {
  threads = os::threads_or_usable_cpus(threads);
  PairsFile<Value> file;
  FileReader reader(path, slice_bytes);
  PairsAssembler<Value> assembler(path, labels, file);
  std::size_t next_line = 1;
  bool first_slice = true;
  while (!reader.ended()) {
    std::vector<std::string> texts;
    while (texts.size() < threads && !reader.ended()) {
      texts.push_back(reader.next_slice(keep_going));
      if (first_slice) {
        first_slice = false;
        const std::size_t header = header_bytes(texts.back());
        if (header > 0) {
          texts.back().erase(0, header);
          next_line = 2;
        }
      }
      if (texts.back().empty()) texts.pop_back();
    }
    // An empty file, a header alone, or one that ends on a slice boundary:
    // nothing to parse.
    if (texts.empty()) break;
    std::vector<SliceResult<Value>> slices(texts.size());
    core::fan_out(static_cast<unsigned>(texts.size()),
                  [&](unsigned s) { parse_slice<Value>(texts[s], assembler.known(), slices[s]); });
    for (SliceResult<Value>& slice : slices) {
      assembler.add(slice, next_line);
      next_line += slice.lines;
    }
    if (keep_going && !keep_going()) throw ReadingStopped{};
  }
  assembler.finish();
  return file;
}

template struct PairsFile<float>;
template struct PairsFile<double>;
template PairsFile<float> read_pairs_file(const std::string&, const std::optional<core::Labels>&, unsigned,
                                          const std::function<bool()>&, std::size_t);
template PairsFile<double> read_pairs_file(const std::string&, const std::optional<core::Labels>&, unsigned,
                                           const std::function<bool()>&, std::size_t);

}  // namespace io
