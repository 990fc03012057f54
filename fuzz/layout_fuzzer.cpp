// The layout parser on arbitrary texts, and walks of what it accepts.
//
// Input: one byte that chooses the number of items (0 to 7) and their
// values, the layout text up to the first NUL byte, then the records of an
// input file. The parsed layout must be well formed, or carry one of the
// parser's six messages. An accepted layout is walked three ways with the
// same items: by the cursor on a plain record side that builds the output
// records itself, by a real write statement, which must give the same
// records, and by a read statement on the input records, which must fill
// its items or fail naming itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "memory_system.h"
#include "records/editors.h"
#include "records/failure_codes.h"
#include "records/layout_cursor.h"
#include "records/records.h"

namespace {

using fuzzing::require;
using records::LayoutItem;
using Kind = LayoutItem::Kind;

void require_well_formed(const records::ParsedLayout& layout) {
  switch (layout.error) {
    case 0: break;
    case records::error_in_format_string:
    case records::illegal_repeat_count:
    case records::format_missing_opening:
    case records::format_unmatched_parens:
    case records::format_unmatched_quotes:
    case records::non_repeatable_descriptor:
      require(layout.items.size() == 1 && layout.items[0].kind == Kind::end, "a refused text parses to nothing");
      return;
    default: fuzzing::broken("a parser message outside its six");
  }
  require(!layout.items.empty() && layout.items.back().kind == Kind::end, "the end item comes last");
  std::vector<std::size_t> open;
  bool descriptor_after_reversion = false;
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    const LayoutItem& item = layout.items[i];
    if (item.kind == Kind::end) require(i == layout.end_index(), "one end item");
    if (item.is_data_descriptor()) {
      require(item.width >= 1 && item.repeat >= 1 && item.repeat <= 32767, "descriptor numbers in range");
      if (i >= layout.items.back().partner) descriptor_after_reversion = true;
    }
    if (item.kind == Kind::group_open) {
      require(item.repeat >= 1 && item.repeat <= 32767, "group counts in range");
      open.push_back(i);
    }
    if (item.kind == Kind::group_close) {
      require(!open.empty() && item.partner == open.back() && layout.items[open.back()].partner == i,
              "groups pair up");
      open.pop_back();
    }
  }
  require(open.empty(), "every group is closed");
  const std::size_t reversion = layout.items.back().partner;
  require(reversion < layout.items.size(), "the reversion point lies inside the layout");
  require(reversion == 0 || layout.items[reversion].kind == Kind::group_open, "reversion to a group");
  require(descriptor_after_reversion == layout.reversion_has_data_descriptor, "reversion flag tells the truth");
}

// The work of one pass over the layout, counting every item visit and
// every column it moves or fills. A walk of a few items makes at most a few
// passes; a layout that asks for a huge amount of work is walked by the
// cursor exactly as asked, which would only make the fuzzer wait.
double pass_cost(const records::ParsedLayout& layout) {
  std::vector<double> multiplier = {1.0};
  double cost = 1.0;
  for (const LayoutItem& item : layout.items) {
    const double m = multiplier.back();
    switch (item.kind) {
      case Kind::group_open:
        multiplier.push_back(m * item.repeat);
        cost += m * item.repeat;
        break;
      case Kind::group_close: multiplier.pop_back(); break;
      case Kind::literal: cost += m * (1.0 + static_cast<double>(item.literal.size())); break;
      case Kind::position: cost += m * (1.0 + item.width); break;
      case Kind::record_end: cost += m; break;
      case Kind::end: break;
      default: cost += m * item.repeat * (1.0 + item.width); break;
    }
  }
  return cost;
}

// Output records built the plain way: characters from column 1, a position
// that may stand past the end, and the end of the record.
class PlainRecords final : public records::RecordSide {
 public:
  std::string file;
  void move_right(int columns) override { position_ += static_cast<std::size_t>(columns); }
  void put(std::string_view characters) override {
    if (record_.size() < position_) record_.resize(position_, ' ');
    record_.replace(position_, characters.size(), characters);
    position_ += characters.size();
  }
  void end_record() override {
    file += record_ + "\r\n";
    record_.clear();
    position_ = 0;
  }

 private:
  std::string record_;
  std::size_t position_ = 0;
};

struct Item {
  Kind kind;
  std::int32_t integer;
  float real;
  records::Word word;
};

// The field of an item as its descriptor edits it, checked to fill
// exactly its width: edited twice, over two different fillings, every byte
// of the field must come out the same and every byte around it untouched.
std::string edited(const LayoutItem& descriptor, const Item& item) {
  const std::size_t width = static_cast<std::size_t>(descriptor.width);
  std::string editions[2];
  const char fillings[2] = {'\x00', '\xff'};
  for (int e = 0; e < 2; ++e) {
    std::string& buffer = editions[e];
    buffer.assign(width + 2, fillings[e]);
    char* field = buffer.data() + 1;
    switch (descriptor.kind) {
      case Kind::integer: records::edit_integer(item.integer, descriptor.width, field); break;
      case Kind::fixed: records::edit_fixed(item.real, descriptor.width, descriptor.decimals, field); break;
      default: records::edit_text(item.word, descriptor.width, field); break;
    }
    require(buffer.front() == fillings[e] && buffer.back() == fillings[e], "an editor writes its field only");
  }
  require(editions[0].substr(1, width) == editions[1].substr(1, width), "an editor fills its whole field");
  return editions[0].substr(1, width);
}

Item item_for(Kind kind, std::uint32_t seed) {
  static const float reals[] = {0.5f, -1.25f, 0.0f, -0.0f, 1e30f, -1e-30f, 1234.5677f, 999999.875f};
  Item item{kind, static_cast<std::int32_t>(seed * 2654435761u), reals[seed % 8], records::Word::of("AbC*")};
  item.word.chars[seed % 4] = static_cast<char>(seed);
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int item_count = data[0] % 8;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  const std::size_t rest = size - 1;
  const char* nul = static_cast<const char*>(std::memchr(text, '\0', rest));
  const std::size_t text_length = nul ? static_cast<std::size_t>(nul - text) : rest;
  const std::string input_records = nul ? std::string(nul + 1, text + rest) : std::string();

  const records::ParsedLayout layout = records::parse_layout(std::string_view(text, text_length));
  require_well_formed(layout);
  if (layout.error != 0 || pass_cost(layout) > 200000) return 0;

  // The cursor alone, on plain records; the descriptors it hands out say
  // which items the statements below get.
  PlainRecords plain;
  std::vector<Item> items;
  bool walk_failed = false;
  try {
    records::LayoutCursor cursor(layout);
    for (int i = 0; i < item_count; ++i) {
      const LayoutItem& descriptor = cursor.next_data_descriptor(plain);
      items.push_back(item_for(descriptor.kind, static_cast<std::uint32_t>(data[0]) * 31u + i));
      plain.put(edited(descriptor, items.back()));
    }
    cursor.finish_layout(plain);
    plain.end_record();
  } catch (const records::RecordError& error) {
    require(error.code == records::error_in_format_string || error.code == records::format_group_overflow,
            "a walk fails only for a layout without descriptors to turn back to, or too many groups");
    walk_failed = true;
  }

  fuzzing::MemorySystem system;
  system.files["IN.DAT"] = input_records;
  {
    records::RecordLayer layer(system);
    std::optional<records::Failure> failure = fuzzing::run_piece(layer, [&] {
      layer.open_unit(9, "OUT.DAT");
      layer.begin_write(records::unit(9), layout);
      for (const Item& item : items) {
        if (item.kind == Kind::integer) layer.write_item(item.integer);
        else if (item.kind == Kind::fixed) layer.write_item(item.real);
        else layer.write_item(item.word);
      }
      if (walk_failed) layer.write_item(std::int32_t{0});  // meets the same failure
      layer.end_write();
      layer.close_unit(9);
    });
    if (walk_failed) {
      require(failure && failure->statement && failure->statement->kind == records::StatementKind::write,
              "the statement fails with the walk's failure");
    } else {
      require(!failure, "a write statement on a good layout succeeds");
      require(system.files["OUT.DAT"] == plain.file, "the write statement's records are the plain walk's");
    }
  }
  require(system.open_count() == 0, "every descriptor is closed");

  // A read statement with the same layout: integers and words are read by
  // their descriptors; a real under a layout is not read by this system.
  {
    records::RecordLayer layer(system);
    std::optional<records::Failure> failure = fuzzing::run_piece(layer, [&] {
      layer.open_unit(8, "IN.DAT");
      layer.begin_read(records::unit(8), &layout);
      for (const Item& item : items) {
        if (item.kind == Kind::text) {
          records::Word word;
          layer.read_item(word);
        } else {
          std::int32_t value = 0;
          layer.read_item(value);
        }
      }
      layer.end_read();
      layer.close_unit(8);
    });
    if (failure) require(fuzzing::names_read_of(*failure, 8), "a failed read names itself");
  }
  require(system.errors.empty(), "the statements write no report");
  require(system.files["IN.DAT"] == input_records, "the input file is only read");
  require(system.open_count() == 0, "every descriptor is closed");
  return 0;
}
