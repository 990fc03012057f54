/*
 * Builds the page as one string: a fixed head, the escaped title, the styles, one JSON object with
 * the tree, then the script. tree_page_html sets that order and tree_json makes the object.
 * Numbers that come once per merge go through packed() as raw bytes in base64, while single
 * numbers go through json_number. The keep_going callback is consulted between the large pieces
 * and in the label loop, so a stop leaves by exception and no partial page is returned.
 */
#include "io/tree_page.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/writing_watch.h"
#include "io/base64.h"
#include "io/json_text.h"
#include "io/page_assets.h"
#include "io/xml_text.h"

namespace io {
namespace {

// packed() copies memory as it stands, so the byte order in the page is that of the machine.
static_assert(std::endian::native == std::endian::little, "the page's arrays are packed little-endian");

template <class Number>
std::string packed(const std::vector<Number>& numbers) {
  std::vector<unsigned char> bytes(numbers.size() * sizeof(Number));
  // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(bytes.data(), numbers.data(), bytes.size());
  return base64_text(bytes);
}

template <class Value>
std::string packed_values(std::span<const core::MergeStep> merges) {
  std::vector<Value> values;
  values.reserve(merges.size());
  for (const core::MergeStep& step : merges) values.push_back(static_cast<Value>(step.merge_value));
  return packed(values);
}

// A number as JSON writes it: the shortest text that reads back to the
// same double; null for one that is not finite.
std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // to_chars cannot run out of room. It writes no terminator, hence the return by range.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

std::string labels_json(const core::Labels& labels, const std::function<bool()>& keep_going) {
  core::WritingWatch watch(keep_going);
  std::string text = "[";
  // Entry 0 is skipped, so the label of thing t lands at index t - 1 of the array.
  for (std::size_t t = 1; t < labels.size(); ++t) {
    watch.step();
    if (t > 1) text += ',';
    text += json_string(labels[t]);
  }
  return text + ']';
}

std::string tree_json(const TreePage& page) {
  std::vector<std::int32_t> keep, drop;
  keep.reserve(page.merges.size());
  drop.reserve(page.merges.size());
  for (const core::MergeStep& step : page.merges) {
    keep.push_back(step.keep_label);
    drop.push_back(step.drop_label);
  }
  const bool single = page.precision == core::Precision::single;
  const bool similarity = page.scale.kind() == core::DataKind::similarity;
  std::string json = "{\"title\":" + json_string(page.title);
  json += ",\"count\":" + std::to_string(page.merges.size() + 1);
  json += std::string(",\"kind\":") + (similarity ? "\"sim\"" : "\"dis\"");
  json += ",\"self\":" + json_number(similarity ? page.scale.self() : 0.0);
  json += ",\"certain\":" + (page.certain_value ? json_number(*page.certain_value) : std::string("null"));
  // This name and the choice of packed_values below must follow the same flag: 3 merges give 12
  // bytes as float32, 24 as float64.
  json += std::string(",\"values\":") + (single ? "\"float32\"" : "\"float64\"");
  core::ask_to_go_on(page.keep_going);
  json += ",\"keep\":\"" + packed(keep) + '"';
  core::ask_to_go_on(page.keep_going);
  json += ",\"drop\":\"" + packed(drop) + '"';
  core::ask_to_go_on(page.keep_going);
  json += ",\"value\":\"" + (single ? packed_values<float>(page.merges) : packed_values<double>(page.merges)) + '"';
  json += ",\"labels\":" + labels_json(page.labels, page.keep_going);
  json += '}';
  return json;
}

// Text for the document's head: UTF-8 that HTML allows, "&" and "<"
// escaped.
std::string html_text(std::string_view bytes) {
  // Fit for element content only: quotes pass unescaped, so the result must not go into an
  // attribute.
  std::string text;
  for (const char c : xml_text(bytes)) {
    if (c == '&') text += "&amp;";
    else if (c == '<') text += "&lt;";
    else text += c;
  }
  return text;
}

}  // namespace

std::string tree_page_html(const TreePage& page) {
  // The policy lets the browser run inline script and styles but load nothing from elsewhere, so
  // an external resource added here would be blocked.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; img-src data: blob:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += html_text(page.title);
  html += "</title>\n<style>\n";
  html += page_styles();
  html += "</style>\n</head>\n<body>\n<script type=\"application/json\" id=\"upgma-tree\">";
  html += tree_json(page);
  core::ask_to_go_on(page.keep_going);
  html += "</script>\n<script>\n";
  html += page_script();
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace io
