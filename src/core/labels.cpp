/*
 * Numbers things as default labels, finds what makes a label unfit, and finds the earliest label
 * used twice, each in one pass from the front.
 */
#include "core/labels.h"

#include <unordered_map>

#include "core/utf8.h"

namespace core {

Labels thing_numbers(std::size_t count) {
  Labels labels(count + 1);
  for (std::size_t t = 1; t <= count; ++t) labels[t] = std::to_string(t);
  return labels;
}

std::string label_fault(std::string_view label) {
  if (label.empty()) return "is empty";
  for (std::size_t at = 0; at < label.size();) {
    const auto c = static_cast<unsigned char>(label[at]);
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    const Utf8Character character = first_utf8_character(label.substr(at));
    if (!character.valid) return "is not UTF-8 text";
    at += character.length;
  }
  return {};
}

std::optional<std::pair<int, int>> repeated_label(const Labels& labels) {
  // The keys are views into the strings of `labels`, which outlive the map. The walk stops at the
  // earliest repeat: a, b, b, a gives (2, 3), not (1, 4).
  std::unordered_map<std::string_view, int> thing_of;
  for (int t = 1; t < static_cast<int>(labels.size()); ++t) {
    const auto [at, fresh] = thing_of.emplace(labels[static_cast<std::size_t>(t)], t);
    if (!fresh) return std::pair{at->second, t};
  }
  return std::nullopt;
}

}  // namespace core
