#include "records/write_statement.h"

#include <algorithm>
#include <memory>
#include <string>

#include "records/connection.h"
#include "records/editors.h"
#include "records/layout_cursor.h"
#include "records/statement.h"

namespace records {
namespace {

// The record being built: characters from column 1, with blanks owed for a
// position moved past the end (written only if something follows them).
// Its buffer starts with room for 1024 characters and grows in steps of
// 8192; it lives as long as the run.
class OutputRecord final : public RecordSide {
 public:
  void start(Connection& connection) {
    connection_ = &connection;
    length_ = 0;
    owed_blanks_ = 0;
    if (!buffer_) reserve(1024);
  }

  void move_right(int columns) override { owed_blanks_ += static_cast<std::size_t>(columns); }

  void put(std::string_view characters) override {
    std::copy(characters.begin(), characters.end(), field(characters.size()));
  }

  void end_record() override {
    put_record(*connection_, buffer_.get(), length_);
    length_ = 0;
    owed_blanks_ = 0;
  }

  // Room for the next `width` characters at the position.
  char* field(std::size_t width) {
    const std::size_t start = length_ + owed_blanks_;
    if (start + width > capacity_) reserve(start + width);
    if (owed_blanks_ > 0) std::fill_n(buffer_.get() + length_, owed_blanks_, ' ');
    owed_blanks_ = 0;
    length_ = start + width;
    return buffer_.get() + start;
  }

 private:
  void reserve(std::size_t needed) {
    constexpr std::size_t growth = 8192;
    std::size_t capacity = capacity_ == 0 ? 1024 : capacity_;
    while (capacity < needed) capacity += growth;
    auto larger = std::make_unique<char[]>(capacity);
    std::copy_n(buffer_.get(), length_, larger.get());
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }

  Connection* connection_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  std::size_t owed_blanks_ = 0;
};

struct WriteStatement {
  OutputRecord record;
  LayoutCursor cursor{empty_layout()};

  static const ParsedLayout& empty_layout() {
    static const ParsedLayout layout = parse_layout("()");
    return layout;
  }

};

WriteStatement write_in_progress;

WriteStatement& statement() { return write_in_progress; }

void check_layout(const ParsedLayout& layout) {
  if (layout.error != 0) throw RecordError{layout.error};
}

const LayoutItem& next_descriptor(LayoutItem::Kind expected) {
  WriteStatement& write = statement();
  const LayoutItem& item = write.cursor.next_data_descriptor(write.record);
  if (item.kind != expected) throw RecordError{error_in_format_string};
  return item;
}

}  // namespace

void begin_write(UnitId unit, const ParsedLayout& layout) {
  current_statement() = StatementContext{StatementKind::write, unit};
  run_statement_step([&] {
    check_layout(layout);
    WriteStatement& write = statement();
    write.record.start(connection_for_output(unit));
    write.cursor = LayoutCursor(layout);
  });
}

void write_item(std::int32_t value) {
  run_statement_step([&] {
    const LayoutItem& item = next_descriptor(LayoutItem::Kind::integer);
    edit_integer(value, item.width, statement().record.field(static_cast<std::size_t>(item.width)));
  });
}

void write_item(float value) {
  run_statement_step([&] {
    const LayoutItem& item = next_descriptor(LayoutItem::Kind::fixed);
    edit_fixed(value, item.width, item.decimals,
               statement().record.field(static_cast<std::size_t>(item.width)));
  });
}

void write_item(Word word) {
  run_statement_step([&] {
    const LayoutItem& item = next_descriptor(LayoutItem::Kind::text);
    edit_text(word, item.width, statement().record.field(static_cast<std::size_t>(item.width)));
  });
}

// A descriptor and its remaining repetitions take a whole run of items,
// edited side by side into the record.
template <typename Item, typename Editor>
void write_run(std::span<const Item> items, LayoutItem::Kind kind, Editor edit) {
  WriteStatement& write = statement();
  std::size_t done = 0;
  while (done < items.size()) {
    const LayoutItem& item = next_descriptor(kind);
    std::size_t run = std::min(items.size() - done, static_cast<std::size_t>(write.cursor.repeats_left()) + 1);
    write.cursor.use_repeats(static_cast<int>(run - 1));
    const auto width = static_cast<std::size_t>(item.width);
    char* field = write.record.field(run * width);
    for (std::size_t i = 0; i < run; ++i) edit(items[done + i], item, field + i * width);
    done += run;
  }
}

void write_items(std::span<const Word> words) {
  run_statement_step([&] {
    write_run(words, LayoutItem::Kind::text, [](Word word, const LayoutItem& item, char* field) {
      // A1, the chart's cells: the word's first character.
      if (item.width == 1) {
        *field = word.chars[0];
      } else {
        edit_text(word, item.width, field);
      }
    });
  });
}

void write_items(std::span<const std::int32_t> values) {
  run_statement_step([&] {
    write_run(values, LayoutItem::Kind::integer, [](std::int32_t value, const LayoutItem& item, char* field) {
      edit_integer(value, item.width, field);
    });
  });
}

void end_write() {
  run_statement_step([] {
    WriteStatement& write = statement();
    write.cursor.finish_layout(write.record);
    write.record.end_record();
  });
}

}  // namespace records
