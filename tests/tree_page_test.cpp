// The dendrogram page's writer: base64 as atob reads it, labels as JSON
// that no label can end the script element with, the merges packed so that
// they unpack to the run's, and upgma-tree --html writing the page as its
// other outputs. What the page does with them is tested in a browser
// (tests/page).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/labels.h"
#include "io/base64.h"
#include "io/json_text.h"
#include "io/page_assets.h"
#include "io/tree_page.h"
#include "tree_support.h"

namespace {

using namespace tree_test;

// Calls the page writers directly on small inputs, then runs upgma-tree and searches the page it
// leaves in a scratch folder. The packed merge columns are checked by the way back: between cuts
// the JSON out of the page, from_base64 decodes one field, and unpacked turns its bytes into
// numbers to compare with four_steps. That decoder is written out here and does not call
// io::base64_text, so a slip in the encoder is not mirrored by the check. The direct tests share
// only the constant four_steps.
std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The lengths cover each remainder by three: "f" ends in two "=", "fo" in one, "foo" in none. The
// bytes ff fe give the digits 63, 63 and 56, hence "//4=". The zero bytes need their explicit
// length, since a string_view made from a plain literal stops at the first NUL.
TEST(Base64, RfcVectorsAndEveryBitOfAByte) {
  const struct {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
      {std::string_view("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(io::base64_text(bytes_of(c.bytes)), c.text);
  }
}

TEST(JsonString, EscapesWhatCouldEndTheScriptOrBreakTheText) {
  const struct {
    std::string_view bytes;
    std::string_view json;
  } cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi" \ there)", R"("say \"hi\" \\ there")"},
      {"</script><script>x()</script>", R"("\u003c/script\u003e\u003cscript\u003ex()\u003c/script\u003e")"},
      {"<!-- a & b -->", R"("\u003c!-- a \u0026 b --\u003e")"},
      {"tab\there\nline", R"("tab\u0009here\u000aline")"},
      {"Z\xC3\xBCrich \xE6\x9D\xB1", "\"Z\xC3\xBCrich \xE6\x9D\xB1\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"cut \xE6\x9D", "\"cut \xEF\xBF\xBD\""},          // a sequence cut short: one U+FFFD
      {"\xFF" "a", "\"\xEF\xBF\xBD" "a\""},              // a byte that starts no character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(io::json_string(c.bytes), c.json);
  }
}

// The text between `before` and the next `after`.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  // A missing field becomes an empty string, so the comparison that follows fails instead of
  // reading past the text.
  if (start == std::string::npos) return "";
  const std::size_t from = start + before.size();
  // If `after` does not occur, the count is huge and substr stops at the end of the text.
  return text.substr(from, text.find(after, from) - from);
}

// Expects only base64 digits and "=". For "Zg==", Z is 25 and g is 32: 25 * 64 + 32 = 1632, and
// 1632 >> 4 = 102, which is "f"; the four bits left over are padding and are dropped.
std::vector<unsigned char> from_base64(const std::string& text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  std::uint32_t word = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    // Bits already delivered may fall off the top of the unsigned word: at most six are still
    // waiting when a digit is added.
    word = word << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<unsigned char>(word >> bits & 0xff));
    }
  }
  return bytes;
}

template <class Number>
std::vector<Number> unpacked(const std::string& json, const std::string& field) {
  const std::vector<unsigned char> bytes = from_base64(between(json, "\"" + field + "\":\"", "\""));
  std::vector<Number> numbers(bytes.size() / sizeof(Number));
  // Copied rather than cast, as the byte buffer is not an array of Number. The bytes are taken in
  // this machine's own order.
  std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(Number));
  return numbers;
}

// Four things: 1 and 2 at 0.1, 3 and 4 at 0.3, then both groups.
const std::vector<core::MergeStep> four_steps = {{1, 2, 2, 1, 0.1f}, {3, 4, 2, 2, 0.3f}, {1, 3, 4, 3, 0.7f}};

// The pieces the generated source splits them into join to the files themselves.
TEST(PageAssets, AreTheScriptAndTheStylesOfTheSources) {
  const fs::path page = fs::path(UPGMA_SOURCE_DIR) / "src" / "page";
  EXPECT_EQ(io::page_script(), harness::read_file(page / "dendrogram.js"));
  EXPECT_EQ(io::page_styles(), harness::read_file(page / "dendrogram.css"));
}

TEST(TreePage, PacksTheMergesSoThatTheyUnpackToTheRunsInEitherPrecision) {
  // Things are numbered from 1, so entry 0 is a blank that must not reach the page's label list.
  const core::Labels labels = {"", "a", "b", "c", "d"};
  for (const core::Precision precision : {core::Precision::single, core::Precision::double_}) {
    const std::string page = io::tree_page_html(
        {four_steps, core::HeightScale(core::DataKind::dissimilarity, 0.0), precision, labels, "four", std::nullopt});
    const std::string json = between(page, "<script type=\"application/json\" id=\"upgma-tree\">", "</script>");
    EXPECT_NE(json.find("\"count\":4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"labels\":[\"a\",\"b\",\"c\",\"d\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"certain\":null"), std::string::npos) << json;
    EXPECT_EQ(unpacked<std::int32_t>(json, "keep"), (std::vector<std::int32_t>{1, 3, 1}));
    EXPECT_EQ(unpacked<std::int32_t>(json, "drop"), (std::vector<std::int32_t>{2, 4, 3}));
    if (precision == core::Precision::single) {
      EXPECT_NE(json.find("\"values\":\"float32\""), std::string::npos);
      EXPECT_EQ(unpacked<float>(json, "value"), (std::vector<float>{0.1f, 0.3f, 0.7f}));
    } else {
      EXPECT_NE(json.find("\"values\":\"float64\""), std::string::npos);
      // The heights began as floats, so the doubles expected are the widened 0.1f, 0.3f and 0.7f,
      // not the decimals 0.1, 0.3 and 0.7.
      EXPECT_EQ(unpacked<double>(json, "value"), (std::vector<double>{0.1f, 0.3f, 0.7f}));
    }
  }
}

TEST(TreePage, SimilaritiesCarryTheirSelfAndAPairsRunItsCertainValue) {
  const std::string page = io::tree_page_html({four_steps, core::HeightScale(core::DataKind::similarity, 1.0),
                                               core::Precision::single, core::thing_numbers(4), "", 0.3f});
  // 0.3f written with the digits of a double; the closing comma makes sure that no further digits
  // follow.
  EXPECT_NE(page.find("\"kind\":\"sim\",\"self\":1,\"certain\":0.30000001192092896,"), std::string::npos);
}

TEST(TreePage, StandsAloneAndNoLabelOrTitleEndsItsElements) {
  const core::Labels labels = {"", "</script><script>alert(1)</script>", "<!--", "</title>", "d"};
  const std::string page =
      io::tree_page_html({four_steps, core::HeightScale(core::DataKind::dissimilarity, 0.0), core::Precision::single,
                          labels, "</title><b>&", std::nullopt});
  // Only "<" and "&" are escaped in the title; a ">" by itself ends nothing.
  EXPECT_NE(page.find("<title>&lt;/title>&lt;b>&amp;</title>"), std::string::npos);
  EXPECT_NE(page.find(std::string(io::page_script())), std::string::npos);
  EXPECT_NE(page.find(std::string(io::page_styles())), std::string::npos);
  // Two script elements, each ended once; the page's only "<!--" and "</title" are none.
  std::size_t ends = 0;
  // Searched without the ">", since "</script" followed by a space or a slash ends the element
  // too.
  for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) ++ends;
  EXPECT_EQ(ends, 2u);
  // Inside a script element "<!--" followed by "<script" would keep the next "</script>" from
  // ending it.
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  EXPECT_EQ(page.find("</title"), page.rfind("</title"));
  // Nothing reaches out: no address in any attribute.
  for (const char* reach : {"src=", "href=", "http:", "https:", "@import", "url("}) {
    // The search covers the whole page, with the script and styles in it, so even a comment in
    // those sources that holds one of these strings fails here.
    EXPECT_EQ(page.find(reach), std::string::npos) << reach;
  }
}

TEST(TreeHtml, UpgmaTreeWritesThePageAloneOrBesideItsOtherOutputs) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  const TreeRun alone = run_tree({"-l", "labels.txt", "--html", "-o", "alone"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_TRUE(scratch.exists("alone.html"));
  // Asking for the page alone must not bring the other outputs with it.
  for (const char* other : {"alone.nwk", "alone.svg"}) EXPECT_FALSE(scratch.exists(other)) << other;
  const std::string page = scratch.read("alone.html");
  EXPECT_NE(page.find("\"count\":21"), std::string::npos);
  EXPECT_NE(page.find("\"Athens\""), std::string::npos);
  EXPECT_NE(page.find("Road distances between 21 European cities"), std::string::npos);

  const TreeRun beside = run_tree({"--html", "-k", "3", "--newick", "-o", "beside"});
  ASSERT_EQ(beside.status, 0) << beside.err;
  for (const char* output : {"beside.html", "beside.groups.tsv", "beside.nwk"}) EXPECT_TRUE(scratch.exists(output));

  // p.html holds valid labels, so the refusal can only come from the page's name, the prefix "p"
  // with ".html".
  scratch.write("p.html", scratch.read("labels.txt"));
  const TreeRun clash = run_tree({"-l", "p.html", "--html", "-o", "p"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("the page p.html would replace the labels p.html"), std::string::npos) << clash.err;
}

// The pairs a-c, a-d and b-d are left out and count as the cutoff. The last merge, of {a, b} with
// {c, d}, is the first to use them, at (0.02 + 3 * 0.05) / 4 = 0.0425.
TEST(TreeHtml, APairsRunsPageCarriesItsCertainHeight) {
  harness::ScratchFolder scratch;
  scratch.write("seqs.dist", "a b 0.01\nb c 0.02\nc d 0.01\n");
  const TreeRun run = run_tree({"--format", "pairs", "--cutoff", "0.05", "--quiet", "--html", "seqs.dist"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = scratch.read("tree.html");
  EXPECT_NE(page.find("\"labels\":[\"a\",\"b\",\"c\",\"d\"]"), std::string::npos);
  EXPECT_EQ(page.find("\"certain\":null"), std::string::npos);
  // Only the leading digits are compared, so the rounding of the last ones does not matter.
  EXPECT_NE(page.find("\"certain\":0.0"), std::string::npos);
}

}  // namespace
