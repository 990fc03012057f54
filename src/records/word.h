#pragma once
// A four-character word: the storage of every text the record layer reads
// or writes with A descriptors (title words, data kind, chart cells).

#include <array>
#include <string_view>

namespace records {

struct Word {
  std::array<char, 4> chars{' ', ' ', ' ', ' '};

  static constexpr Word of(std::string_view text) {
    Word word;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) word.chars[i] = text[i];
    return word;
  }
  constexpr std::string_view view() const { return {chars.data(), chars.size()}; }
  friend constexpr bool operator==(const Word&, const Word&) = default;
};

}  // namespace records
