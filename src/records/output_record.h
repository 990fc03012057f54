#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/output_record.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: the output record of a write statement.

#include <cstddef>
#include <memory>
#include <string_view>

#include "records/connection.h"
#include "records/layout_cursor.h"

namespace records {

// The record being built: characters from column 1, with blanks owed for a
// position moved past the end (written only if something follows them).
// Its buffer starts with room for 1024 characters and grows in steps of
// 8192; it lives as long as its layer.
class OutputRecord final : public RecordSide {
 public:
  void start(Connection& connection) {
    connection_ = &connection;
    length_ = 0;
    owed_blanks_ = 0;
    if (!buffer_) reserve(1024);
  }

  void move_right(int columns) override { owed_blanks_ += static_cast<std::size_t>(columns); }
  void put(std::string_view characters) override;
  void end_record() override;

  // Room for the next `width` characters at the position.
  char* field(std::size_t width) {
    const std::size_t start = length_ + owed_blanks_;
    if (start + width > capacity_) reserve(start + width);
    if (owed_blanks_ > 0) fill_owed_blanks();
    length_ = start + width;
    return buffer_.get() + start;
  }

 private:
  void reserve(std::size_t needed);
  void fill_owed_blanks();

  Connection* connection_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  std::size_t owed_blanks_ = 0;
};

}  // namespace records
