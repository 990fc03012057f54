/*
 * Turns the command line into Options and holds the help and version texts. parse_options looks up
 * each option in option_table, whose entry parses the value and writes it into the Options. Checks
 * that involve more than one option wait until all arguments are read, so the order of the options
 * does not matter to them. A refusal is thrown as UsageError through refuse, so a caller gets
 * either Options that passed the checks or no Options at all.
 */
#include "tree/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/metric_names.h"
#include "core/number_text.h"
#include "tree/errors.h"

namespace tree {
namespace {

// Marked noreturn so that a function with a result, such as choice_value, can end in a call of it
// without a return statement.
[[noreturn]] void refuse(const std::string& message) { throw UsageError{message}; }

// Reads a whole decimal number that must fill the text. std::from_chars skips no blanks and takes
// no plus sign, so ' 5' and '+5' are refused. The least value allowed is left to the table entry
// that calls this.
int integer_value(std::string_view option, std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars still sets `end` past all the digits. That keeps 99999999999, a number
  // too large, apart from 99999999999x, which is no number and gets the other message.
  const bool whole = !text.empty() && end == text.data() + text.size();
  // The least int returned for a negative overflow fails the caller's own lower bound: -k
  // -99999999999 is answered with 'must be at least 1'.
  if (whole && error == std::errc::result_out_of_range) {
    // Below every int, the option's own least value says what is wrong.
    if (text.front() == '-') return std::numeric_limits<int>::min();
    refuse(std::string(option) + " takes at most " + std::to_string(std::numeric_limits<int>::max()) + ", not " +
           std::string(text));
  }
  if (!whole || error != std::errc{}) {
    refuse(std::string(option) + " needs a whole number, not '" + std::string(text) + "'");
  }
  return value;
}

// Read as the nearest double, as the matrix values are before they are
// stored: a height is compared with the heights as doubles, those of the
// linkage matrix, so --height 0.1 lies below a merge at the float nearest
// 0.1 and --height 0.10000000149011612 (that float) on it, as SciPy's
// fcluster and R's cutree would have it.
double real_value(std::string_view option, std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads the words inf and nan, so the finite test is needed besides the error
  // code. 1e999 fails earlier, through the error code, because it lies beyond a double. The
  // comparison of `end` refuses trailing text, as in 0.5mm.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    refuse(std::string(option) + " needs a finite number, not '" + std::string(text) + "'");
  }
  return value;
}

// Minkowski's exponent, any number SciPy's pdist takes but NaN: inf gives
// the largest difference.
double exponent_value(std::string_view option, std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only the word inf gives infinity: 1e999 is refused as out of range.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || std::isnan(value)) {
    refuse(std::string(option) + " needs a number (inf for the largest difference), not '" + std::string(text) + "'");
  }
  return value;
}

// Reads one finite number above zero. scale_list and size_value hand their parts to it unchecked
// and rely on it to refuse an empty part, a zero, a negative number, inf and nan.
double positive_value(std::string_view option, std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0.0)) {
    refuse(std::string(option) + " needs a number above 0, not '" + std::string(text) + "'");
  }
  return value;
}

// A whole number from `least` below 2^64.
std::uint64_t count_value(std::string_view option, std::string_view text, std::uint64_t least) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For an unsigned type from_chars accepts no minus sign, so -1 is refused and does not wrap
  // round to 2^64 - 1. A number of 2^64 or more comes back as an error code, and `value` then
  // stays 0.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < least) {
    refuse(std::string(option) + " needs a whole number from " + std::to_string(least) + " below 2^64, not '" +
           std::string(text) + "'");
  }
  return value;
}

// R1,R2,...: each a number above 0.
std::vector<double> scale_list(std::string_view option, std::string_view text) {
  std::vector<double> scales;
  for (std::size_t start = 0;;) {
    // The last field has no comma after it: find gives npos, which min turns into the end of the
    // text. For 0.5,1,1.4 the fields start at 0, 4 and 6, and the third ends at 9, the size, which
    // ends the loop. After a trailing comma `start` equals the size, so the field is empty and
    // positive_value refuses it.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    scales.push_back(positive_value(option, text.substr(start, comma - start)));
    if (comma == text.size()) return scales;
    start = comma + 1;
  }
}

// WxH, as 180x240.
PageSize size_value(std::string_view option, std::string_view text) {
  // The first x or X splits the text. In 180x240x5 the height is then '240x5', which
  // positive_value refuses, as it does the empty width of x240.
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) {
    refuse(std::string(option) + " needs a width and a height in mm as WxH, not '" + std::string(text) + "'");
  }
  return PageSize{positive_value(option, text.substr(0, cross)), positive_value(option, text.substr(cross + 1))};
}

// std::tolower is defined only for the values of an unsigned char and EOF. A plain char may be
// negative for a byte beyond ASCII, hence the cast on the way in.
std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Refuses just the empty name. Nothing is opened here, and the name - passes through like any
// other.
std::string path_value(std::string_view option, std::string_view text) {
  if (text.empty()) refuse(std::string(option) + " needs a file name");
  return std::string(text);
}

// Matches one of two words exactly, in the case given, and returns the value paired with it. Both
// values must have the same type, since Choice is deduced from each. An option with more words
// needs its own chain of comparisons, as --support has.
template <typename Choice>
Choice choice_value(std::string_view option, std::string_view text, std::string_view first, Choice first_choice,
                    std::string_view second, Choice second_choice) {
  if (text == first) return first_choice;
  if (text == second) return second_choice;
  refuse(std::string(option) + " takes " + std::string(first) + " or " + std::string(second) + ", not '" +
         std::string(text) + "'");
}

// H1,H2,...: each as typed, for the labels of the lists, and as read.
std::vector<ListHeight> list_heights(std::string_view option, std::string_view text) {
  // Splits at the commas as scale_list does, but takes zero and negative heights too. Order and
  // duplicates are kept: 0.5,0.50 gives two entries of equal value whose texts differ. The text is
  // copied, so an entry does not depend on the argument it came from.
  std::vector<ListHeight> heights;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view field = text.substr(start, comma - start);
    heights.push_back(ListHeight{std::string(field), real_value(option, field)});
    if (comma == text.size()) return heights;
    start = comma + 1;
  }
}

// The formats of --format: those of the reading library, and pairs.
std::string format_choices() {
  // The last ' or ' of the library's list, four characters long, becomes a comma so that pairs can
  // take the final place: 'a, b or c' turns into 'a, b, c or pairs'. A list without ' or ' just
  // gets the ending.
  std::string names = io::format_names();
  const std::size_t last_or = names.rfind(" or ");
  if (last_or != std::string::npos) names.replace(last_or, 4, ", ");
  return names + " or pairs";
}

// One row of the option table. `apply` is a plain function pointer, so its lambda can capture
// nothing and can leave its result only in `options`. `shown` is the option with its dashes, as
// messages quote it, and `value` is empty when takes_value is false.
struct OptionEntry {
  char short_name;  // 0 when the option has only its long name
  std::string_view long_name;
  bool takes_value;
  void (*apply)(Options& options, std::string_view shown, std::string_view value);
};

// The lookups return the first row that matches, so a name must not occur twice. A row checks its
// own value only. A new option needs a row here, a check in parse_options if it depends on others,
// and its lines in help_text.
constexpr OptionEntry option_table[] = {
    {'h', "help", false, [](Options& o, std::string_view, std::string_view) { o.help = true; }},
    {'V', "version", false, [](Options& o, std::string_view, std::string_view) { o.version = true; }},
    {'n', "", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.count = integer_value(shown, value);
       if (*o.count < 2) refuse(std::string(shown) + " must be at least 2");
     }},
    {0, "kind", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       // In any case, as upgma's answer DIS.
       const std::string lower = lower_case(value);
       // Once this test has passed, `lower` is one of two words, so the choice below needs to
       // compare with dis only.
       if (lower != "dis" && lower != "sim") {
         refuse(std::string(shown) + " takes dis or sim, in any case, not '" + std::string(value) + "'");
       }
       o.kind = lower == "dis" ? core::DataKind::dissimilarity : core::DataKind::similarity;
     }},
    {0, "format", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       // pairs is not a format of the reading library and has its own flag. The flag is set anew
       // at each --format, so in '--format pairs --format csv' the later one holds. With pairs,
       // `format` is left as it was.
       o.pairs = value == "pairs";
       if (o.pairs) return;
       o.format = io::format_named(value);
       if (!o.format) {
         refuse(std::string(shown) + " takes " + format_choices() + ", not '" + std::string(value) + "'");
       }
     }},
    {0, "limits", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.limits = choice_value(shown, value, "none", core::Limits::none, "legacy", core::Limits::legacy);
     }},
    {0, "tie-rule", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.tie_rule = choice_value(shown, value, "last", core::TieRule::last, "group", core::TieRule::group);
     }},
    {'l', "labels", true, [](Options& o, std::string_view, std::string_view value) { o.labels_path = value; }},
    {'o', "prefix", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       if (value.empty()) refuse(std::string(shown) + " needs a name");
       // "d/" names a folder: the outputs are d/tree.nwk and the like.
       o.prefix = value.ends_with('/') ? std::string(value) + default_prefix : std::string(value);
     }},
    {0, "newick", false, [](Options& o, std::string_view, std::string_view) { o.newick = true; }},
    {0, "svg", false, [](Options& o, std::string_view, std::string_view) { o.svg = true; }},
    {0, "html", false, [](Options& o, std::string_view, std::string_view) { o.html = true; }},
    {0, "cophenetic", false, [](Options& o, std::string_view, std::string_view) { o.cophenetic = true; }},
    {0, "merges", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.merges_path = path_value(shown, value); }},
    {0, "linkage", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.linkage_path = path_value(shown, value); }},
    {0, "ties", false, [](Options& o, std::string_view, std::string_view) { o.ties = true; }},
    {'k', "", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.groups = integer_value(shown, value);
       // The upper bound cannot be tested yet, since the number of things is known only with the
       // tree. cut_for refuses a count beyond it.
       if (*o.groups < 1) refuse(std::string(shown) + " must be at least 1");
     }},
    {0, "height", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.level = real_value(shown, value); }},
    {0, "branch", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.branch = choice_value(shown, value, "half", core::Branch::half, "full", core::Branch::full);
     }},
    {0, "orient", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.orientation = choice_value(shown, value, "left", Orientation::left, "top", Orientation::top);
     }},
    {0, "size", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.size = size_value(shown, value); }},
    {0, "font-size", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.font_size = positive_value(shown, value); }},
    {0, "truncate", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.truncate = integer_value(shown, value);
       if (*o.truncate < 1) refuse(std::string(shown) + " must be at least 1");
     }},
    {0, "self", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.self = real_value(shown, value); }},
    {'q', "quiet", false, [](Options& o, std::string_view, std::string_view) { o.quiet = true; }},
    {0, "title", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       if (value.empty()) refuse(std::string(shown) + " needs a text");
       o.title = value;
     }},
    {0, "observations", false, [](Options& o, std::string_view, std::string_view) { o.observations = true; }},
    {0, "metric", true,
     [](Options& o, std::string_view, std::string_view value) {
       // abscor is let through by name because scipy_metric does not know it. Whether --bootstrap
       // comes with it may show only in a later argument, so parse_options tests that at the end.
       if (!core::scipy_metric(value) && value != "abscor") {
         refuse("unknown metric '" + std::string(value) + "': give one of " + core::scipy_metric_names() +
                " (or, with --bootstrap, abscor)");
       }
       o.metric = value;
     }},
    {0, "p", true, [](Options& o, std::string_view shown, std::string_view value) { o.p = exponent_value(shown, value); }},
    {0, "bootstrap", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.bootstrap = count_value(shown, value, 1);
       // The count is read in 64 bits and then held to 32, so 4294967296 gets a message that names
       // the limit and not the general one about whole numbers.
       if (*o.bootstrap > std::numeric_limits<std::uint32_t>::max()) {
         refuse(std::string(shown) + " takes at most " + std::to_string(std::numeric_limits<std::uint32_t>::max()) +
                " replicates a scale, not " + std::string(value));
       }
     }},
    {0, "scales", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.scales = scale_list(shown, value); }},
    {0, "seed", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.seed = count_value(shown, value, 0); }},
    {0, "support", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       if (value == "au") {
         o.support = SupportLabel::au;
       } else if (value == "bp") {
         o.support = SupportLabel::bp;
       } else if (value == "si") {
         o.support = SupportLabel::si;
       } else if (value == "none") {
         o.support = SupportLabel::none;
       } else {
         refuse(std::string(shown) + " takes au, bp, si or none, not '" + std::string(value) + "'");
       }
       // Records that the option was typed, whatever its value. Without it, --support with the
       // default label could not be told from no --support at all, and parse_options could not
       // refuse it without --bootstrap.
       o.support_given = true;
     }},
    {0, "cutoff", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.cutoff = real_value(shown, value); }},
    {0, "lists", true,
     [](Options& o, std::string_view shown, std::string_view value) { o.lists = list_heights(shown, value); }},
    {0, "certain", false, [](Options& o, std::string_view, std::string_view) { o.certain = true; }},
    {0, "precision", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       o.precision = choice_value(shown, value, "single", core::Precision::single, "double", core::Precision::double_);
     }},
    {0, "threads", true,
     [](Options& o, std::string_view shown, std::string_view value) {
       const int threads = integer_value(shown, value);
       if (threads < 1) refuse(std::string(shown) + " must be at least 1");
       // A larger number is lowered to 1024 without a message: 5000 becomes 1024. The test above
       // has ruled out zero and negative numbers, so the cast to unsigned keeps the value.
       o.threads = static_cast<unsigned>(std::min(threads, 1024));
     }},
};

// Finds the row whose long name is exactly `name`; a shortened name such as --cophen is unknown.
// Returns null when there is none.
const OptionEntry* find_long(std::string_view name) {
  for (const OptionEntry& entry : option_table) {
    // Rows with only a short name hold an empty long name. Without the first test, an argument
    // such as --=5, whose name is empty, would match the row of -n.
    if (!entry.long_name.empty() && entry.long_name == name) return &entry;
  }
  return nullptr;
}

const OptionEntry* find_short(char name) {
  for (const OptionEntry& entry : option_table) {
    // A short name of 0 marks a row that has only a long name, and such a row must match no
    // character.
    if (entry.short_name != 0 && entry.short_name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

// Takes the arguments without the program's name. --help and --version only set flags, so the rest
// of the line is still read and checked, and a wrong option beside them is refused.
Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    // The views point into `arguments`, which stays unchanged for the whole call, so they hold
    // until `apply` has stored what it needs.
    std::string_view argument = arguments[at];
    // The value of an option: glued to it, or the next argument.
    auto value_after = [&](std::string_view shown, std::string_view glued, bool has_glued) -> std::string_view {
      // `has_glued` is apart from `glued` because a value can be given and empty: --title= hands
      // an empty text to the option's own check and does not take the next argument in its place.
      if (has_glued) return glued;
      if (at + 1 >= arguments.size()) refuse("option " + std::string(shown) + " needs a value");
      // Moves the loop's own index on, so the value is not read again as an argument. The next
      // argument is taken even when it starts with a dash: that lets --height -0.5 work, and makes
      // -k --svg fail as a number.
      return arguments[++at];
    };
    // A lone - is shorter than two characters and so counts as an operand, as does an empty
    // argument. After -- everything is an operand, even with a leading dash.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument.starts_with("--")) {
      std::string_view body = argument.substr(2);
      // Only the first equals sign splits, so --title=a=b sets the title a=b. Without one, find
      // gives npos and substr takes the whole body as the name.
      std::size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      const OptionEntry* entry = find_long(name);
      std::string shown("--");
      shown += name;
      if (entry == nullptr) refuse("unknown option '" + shown + "'");
      // The sign itself is refused, not just a text after it: --svg= fails as --svg=1 does.
      if (!entry->takes_value && equals != std::string_view::npos) refuse("option " + shown + " takes no value");
      std::string_view value;
      if (entry->takes_value) {
        value = value_after(shown, equals == std::string_view::npos ? std::string_view{} : body.substr(equals + 1),
                            equals != std::string_view::npos);
      }
      entry->apply(options, shown, value);
    } else {
      // One short option per argument: the rest of the text is its value and not further options.
      // -k5 gives 5, -qh is refused because -q takes no value, and -k=5 passes on '=5', which is
      // no number.
      const OptionEntry* entry = find_short(argument[1]);
      std::string shown{'-', argument[1]};
      if (entry == nullptr) refuse("unknown option '" + shown + "'");
      if (!entry->takes_value && argument.size() > 2) refuse("option " + shown + " takes no value");
      std::string_view value;
      if (entry->takes_value) value = value_after(shown, argument.substr(2), argument.size() > 2);
      entry->apply(options, shown, value);
    }
  }
  if (operands.size() > 1) refuse("one matrix file at most, not " + std::to_string(operands.size()));
  // Without an operand, matrix_path keeps the value that Options starts with.
  if (operands.size() == 1) options.matrix_path = operands.front();
  // Keeps at most one source for the cut. cut_for would otherwise take -k and pass over --height
  // without a word.
  if (options.groups && options.level) refuse("-k and --height exclude each other");
  if (options.pairs && !options.cutoff) refuse("--format pairs needs --cutoff: the value of every pair left out");
  if (!options.pairs && (options.cutoff || options.certain)) {
    refuse("--cutoff and --certain are for --format pairs");
  }
  // The cutoff can be read here because pairs without one were refused above. A value such as 1e39
  // is finite as a double but infinite as a float, whose largest value is about 3.4e38, so it is
  // tested after the conversion.
  if (options.pairs && options.precision == core::Precision::single &&
      !std::isfinite(static_cast<float>(*options.cutoff))) {
    refuse("--cutoff " + core::shortest_text(*options.cutoff) +
           " is beyond single precision, in which the pairs are clustered: give --precision double");
  }
  if (options.tie_rule == core::TieRule::group && options.ties) {
    refuse("--ties lists the choices among tied pairs, which --tie-rule group does not make");
  }
  if (options.tie_rule == core::TieRule::group && options.limits == core::Limits::legacy) {
    refuse("--tie-rule group takes finite values, not the NaN and infinity rules of --limits legacy");
  }
  // The metric is compared with its default by name, so it is any other metric that asks for
  // --observations.
  if (!options.observations && options.metric != "euclidean") refuse("--metric is for --observations");
  // As minkowski itself needs --observations by the check above, this also refuses --p for a
  // matrix. For abscor scipy_metric finds nothing, which is not equal to minkowski either, so --p
  // is refused there too.
  if (options.p && core::scipy_metric(options.metric) != core::Metric::minkowski) {
    refuse("--p is the exponent of --metric minkowski, not of --metric " + options.metric);
  }
  if (options.observations) {
    // Passes when no --format was given; a named one must be a table format. pairs does not show
    // in `format`, so it has its own check below.
    if (options.format && *options.format != io::Format::csv && *options.format != io::Format::csv2 &&
        *options.format != io::Format::tsv) {
      refuse("--observations reads csv, csv2 or tsv tables, not --format " + std::string(io::name_of(*options.format)));
    }
    if (options.pairs) refuse("--observations reads a table of observations, not --format pairs");
    // Only an explicit sim is refused: --kind dis agrees with distances and passes, and so does a
    // line without --kind.
    if (options.kind == core::DataKind::similarity) refuse("observations give distances: --kind sim does not fit them");
  }
  // The checks after this one can take it that a bootstrap has observations. --scales, --seed and
  // --support need --bootstrap, and so they need --observations as well.
  if (options.bootstrap && !options.observations) {
    refuse("--bootstrap resamples the features of observations: give --observations and a table of them");
  }
  if (!options.bootstrap && (options.scales || options.seed || options.support_given)) {
    refuse("--scales, --seed and --support are for --bootstrap");
  }
  // The second half of the test begun in the --metric row, which lets abscor in before it is known
  // whether --bootstrap follows.
  if (!options.bootstrap && options.metric == "abscor") refuse("--metric abscor is for --bootstrap");
  if (options.bootstrap && options.tie_rule == core::TieRule::group) {
    refuse("--bootstrap counts the groups of trees that join tied pairs one by one: --tie-rule group does not fit it");
  }
  if (options.pairs && (options.cophenetic || options.ties)) {
    refuse("--cophenetic and --ties need the whole matrix, which a pairs file does not hold");
  }
  // Code that gets these Options can count on the rules kept above: never both a group count and a
  // cut height, a cutoff whenever pairs is set, observations whenever a bootstrap is, and no pairs
  // together with observations.
  return options;
}

// The text is one string literal written in adjacent pieces, with each line break spelled out.
// Nothing ties it to option_table or to the defaults in the code, so a changed option, limit or
// default has to be changed here by hand too.
std::string help_text() {
  return "Usage: upgma-tree [OPTION]... [MATRIX]\n"
         "Writes the group-average (UPGMA) tree that upgma builds from MATRIX (default\n"
         "MATRIX.DAT; - for standard input) as Newick, as an SVG dendrogram to scale, with its cophenetic\n"
         "correlation, the groups of a cut, its merges and SciPy's linkage matrix. The\n"
         "number of things comes from MATRIX; the data kind from --kind, else from\n"
         "CLUM.DAT beside a dat matrix (phylip and condensed files hold distances).\n"
         "\n"
         "Input:\n"
         "      --format F      dat (upgma's free-form MATRIX.DAT), csv, csv2 (R's\n"
         "                      write.csv2), tsv, phylip, condensed, lower or\n"
         "                      lower-diagonal (a triangle, one row a line; default:\n"
         "                      dat for MATRIX.DAT, else told from the first lines)\n"
         "  -n N                number of things: the rows of a dat file (default: one\n"
         "                      row per line), the count any other file must have\n"
         "      --kind dis|sim  dissimilarity or similarity data, in any case\n"
         "      --limits none|legacy  legacy: upgma's start values and NaN rules\n"
         "                      (default none: NaN and infinity off the diagonal refused)\n"
         "      --tie-rule last|group  among pairs tied at the closest value, join the\n"
         "                      last in scan order, as upgma does (default), or all at\n"
         "                      once, as one group: a tree the same in every order of\n"
         "                      the things, with several children where ties link them\n"
         "      --precision single|double  the values and merge values as floats, as\n"
         "                      upgma stores them, or as doubles, as SciPy and R store\n"
         "                      them (default: single for a dat file, else double)\n"
         "  -l, --labels FILE   one label per line in thing order (default: the names\n"
         "                      in MATRIX, else the numbers)\n"
         "      --format pairs  MATRIX holds a pair a line: name, name, value (between\n"
         "                      blanks or tabs); things numbered as their names first\n"
         "                      appear, or by --labels (which may name things in no pair)\n"
         "      --cutoff C      with pairs: every pair not given stands at C; pairs at C\n"
         "                      or beyond it are left out (C and the pairs are taken in\n"
         "                      the precision of --precision, as a matrix is)\n"
         "      --observations  MATRIX is a table of observations (a csv, csv2 or tsv\n"
         "                      file of rows, with a header and row names as pandas and\n"
         "                      R write them): the things are its rows, clustered by\n"
         "                      their distances, the doubles of SciPy's pdist\n"
         "      --metric M      with --observations: euclidean (default), sqeuclidean,\n"
         "                      cityblock, chebyshev, minkowski (of --p), cosine,\n"
         "                      correlation, canberra, braycurtis, hamming or jaccard;\n"
         "                      with --bootstrap also abscor (1 - |r|), and correlation\n"
         "                      is taken over the columns both rows have, as pvclust does\n"
         "      --p P           the exponent of --metric minkowski, any number but nan\n"
         "                      as SciPy's pdist takes it (default 2; inf: chebyshev)\n"
         "      --bootstrap N   with --observations: how sure each group is, from N\n"
         "                      replicates at each scale that resample the columns\n"
         "                      (pvclust's multiscale bootstrap); writes the support as\n"
         "                      the node labels of P.nwk and the groups with AU, BP and\n"
         "                      their standard errors in P.support.tsv\n"
         "      --scales R1,R2,...  the relative sample sizes of the replicates, each\n"
         "                      drawing floor(R m) of the m columns (default\n"
         "                      0.5,0.6,...,1.4)\n"
         "      --seed S        the replicates' seed, 0 to 2^64 - 1: a seed draws the same\n"
         "                      replicates on any threads, as upgma.bootstrap does\n"
         "                      (default: drawn at random and told on standard error)\n"
         "      --support au|bp|si|none  the p-value written at each node of P.nwk, in\n"
         "                      percent (default au)\n"
         "      --threads N     at most N threads share the merges and the replicates\n"
         "                      (default: as many as pay, at most the CPUs the process\n"
         "                      may use; none beside the first below 2048 things)\n"
         "Outputs:\n"
         "  -o, --prefix P      names of the output files (default: tree; d/ names the\n"
         "                      folder d: d/tree.nwk)\n"
         "      --newick        write P.nwk\n"
         "      --svg           write P.svg\n"
         "      --html          write P.html: the tree to zoom, cut and search in a\n"
         "                      browser, one file that needs no network\n"
         "      --cophenetic    print the cophenetic correlation, write P.coph.txt\n"
         "  -k N                write P.groups.tsv with exactly N groups\n"
         "      --height H      write P.groups.tsv with every merge at H or below\n"
         "                      (for similarities: at H or above)\n"
         "      --merges FILE   write the merges: keep, drop, size and merge value\n"
         "                      (FILE - is standard output, for one output)\n"
         "      --linkage FILE  write SciPy's linkage matrix, as numpy.loadtxt reads it\n"
         "      --ties          print each merge that chose among tied pairs\n"
         "      --lists H1,H2,...  write P.list: the groups at each height (a merge\n"
         "                      value), a line each, the names of a group joined by\n"
         "                      commas, as sequence-clustering tools read them\n"
         "      --certain       with pairs: the merges, the cuts and the lists stop\n"
         "                      below the certain height (printed on standard error),\n"
         "                      above which the tree depends on the pairs left out\n"
         "Trees and pictures:\n"
         "      --branch half|full  Newick branch lengths: half the height difference\n"
         "                      (default: leaf-to-leaf path = merge value) or all of it\n"
         "      --self C        similarity of a thing to itself: heights are C minus the\n"
         "                      similarity (default 1, or the largest similarity above 1)\n"
         "      --orient left|top   root of the SVG on the left (default) or at the top\n"
         "      --size WxH      the picture fitted to W by H millimetres\n"
         "      --font-size PT  size of the labels in points (default 10)\n"
         "      --truncate K    draw only the last K merges, each subtree below them a\n"
         "                      leaf labelled with its number of things\n"
         "      --title TEXT    drawn above the dendrogram, and the SVG's title\n"
         "  -q, --quiet         no warnings or notes on standard error, errors only\n"
         "  -h, --help          show this help and exit\n"
         "  -V, --version       show the version and exit\n"
         "\n"
         "Without --newick, --svg, --html, --cophenetic, -k, --height, --merges,\n"
         "--linkage and --ties, P.nwk and P.svg are written and the cophenetic\n"
         "correlation printed.\n"
         "Groups are coloured only with -k or --height.\n"
         "Exit status: 0 on success, 1 for data that make no tree or an output that\n"
         "cannot be written, 2 for a wrong command line.\n";
}

// UPGMA_TREE_VERSION is a macro and has to expand to something that can be appended to a
// std::string, such as a string literal; a bare number like 1.2 would not compile.
std::string version_text() { return std::string("upgma-tree ") + UPGMA_TREE_VERSION + "\n"; }

}  // namespace tree
