#include "tree/svg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/number_text.h"
#include "tree/xml_text.h"

namespace tree {
namespace {

// Sizes in millimetres, the picture's user unit.
constexpr double margin = 6.0;
constexpr double leaf_pitch = 5.0;
constexpr double label_size = 3.5;
constexpr double tick_size = 3.0;
constexpr double title_size = 3.5;
constexpr double tick_length = 1.5;
constexpr double label_gap = 1.5;
constexpr double left_extent = 120.0;  // length of the height axis, root on the left
constexpr double top_extent = 90.0;    // root at the top
constexpr const char* link_colour = "#222222";

// Okabe and Ito's colours, told apart also with weak colour vision; the
// group numbers tell the groups apart in grey.
constexpr const char* group_colours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9"};

const char* colour_of_group(int group) { return group_colours[(group - 1) % std::size(group_colours)]; }

// Advance widths of the printable ASCII characters in thousandths of the
// size: for each the wider of Helvetica (and the faces that share its
// widths, Arial and Liberation Sans) and DejaVu Sans, which renderers often
// put in its place.
constexpr short ascii_widths[95] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 317, 337,   // space to /
    636, 636, 636, 636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 556,   // 0 to ?
    1015, 710, 686, 722, 770, 667, 611, 778, 752, 295, 500, 667, 557, 863, 748, 787,  // @ to O
    667, 787, 722, 667, 611, 732, 684, 989, 685, 667, 685, 390, 337, 390, 838, 556,   // P to _
    500, 613, 635, 550, 635, 615, 352, 635, 634, 278, 278, 579, 278, 974, 634, 612,   // ` to o
    635, 635, 394, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838,       // p to ~
};
// Some room for kerning and hinting in other renderers.
constexpr double slack_factor = 1.05;

std::string number(double value) { return core::fixed(value, 3); }

// Any bytes as character data: made valid XML text, markup escaped.
std::string escaped(std::string_view bytes) {
  std::string out;
  for (char c : xml_text(bytes)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Where heights and leaf positions fall in the picture. The height axis
// runs from the leaves' end (the lowest height of the axis) to the root's.
struct Frame {
  Orientation orientation;
  double leaf_end;     // coordinate of the axis's lowest height
  double extent;       // towards the root: leftwards or upwards
  double low_height;   // heights at the two ends of the axis
  double high_height;
  double first_leaf;   // coordinate of position 1
  double pitch;

  double along_height(double height) const {
    return leaf_end - (height - low_height) / (high_height - low_height) * extent;
  }
  double along_positions(double position) const { return first_leaf + (position - 1.0) * pitch; }
  // x then y of a point at a height and a leaf position.
  std::string point(double height, double position) const {
    return orientation == Orientation::left ? number(along_height(height)) + " " + number(along_positions(position))
                                            : number(along_positions(position)) + " " + number(along_height(height));
  }
  // Path commands that move along one axis only.
  char height_move() const { return orientation == Orientation::left ? 'H' : 'V'; }
  char position_move() const { return orientation == Orientation::left ? 'V' : 'H'; }
};

class SvgWriter {
 public:
  SvgWriter(const core::MergeTree& tree, const core::HeightScale& scale, const Labels& labels, const Picture& picture)
      : tree_(tree), scale_(scale), labels_(labels), picture_(picture) {}

  std::string write() {
    set_up_axis();
    lay_out();
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(width_) +
            "mm\" height=\"" + number(height_) + "mm\" viewBox=\"0 0 " + number(width_) + " " + number(height_) +
            "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
    out_ += "<title>" + escaped(picture_.title) + "</title>\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    write_cut_line();
    write_links();
    write_leaves();
    write_axis();
    write_groups();
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  // The axis covers the leaves and every merge, in the units of the merge
  // values: dissimilarities grow from the leaves to the root, similarities
  // shrink, so their axis runs the other way.
  void set_up_axis() {
    const bool similarity = scale_.kind() == core::DataKind::similarity;
    double lowest = similarity ? scale_.self() : 0.0;
    double highest = lowest;
    for (int m = 1; m <= tree_.merge_count(); ++m) {
      lowest = std::min(lowest, static_cast<double>(tree_.merge(m).merge_value));
      highest = std::max(highest, static_cast<double>(tree_.merge(m).merge_value));
    }
    if (!(lowest < highest)) (similarity ? lowest : highest) += 1.0;
    axis_ = axis_for(lowest, highest);
    const double low_end = scale_.height_at_value(axis_.value(axis_.first_tick));
    const double high_end = scale_.height_at_value(axis_.value(axis_.last_tick));
    low_height_ = std::min(low_end, high_end);
    high_height_ = std::max(low_end, high_end);
  }

  double widest_label() const {
    double widest = 0.0;
    for (int t = 1; t <= tree_.count(); ++t) widest = std::max(widest, text_width(xml_text(labels_[t]), label_size));
    return widest;
  }
  double widest_tick_label() const {
    double widest = 0.0;
    for (long long tick = axis_.first_tick; tick <= axis_.last_tick; ++tick) {
      widest = std::max(widest, text_width(tick_text(tick), tick_size));
    }
    return widest;
  }
  std::string tick_text(long long tick) const { return core::fixed(axis_.value(tick), axis_.decimals); }
  double group_number_width() const {
    return picture_.cut ? text_width(std::to_string(picture_.cut->group_count), label_size) : 0.0;
  }

  void lay_out() {
    const double labels_room = widest_label();
    const double ticks_room = widest_tick_label();
    const double spread = tree_.count() * leaf_pitch;
    if (picture_.orientation == Orientation::left) {
      const double root_end = margin + ticks_room / 2.0;
      frame_ = Frame{Orientation::left, root_end + left_extent, left_extent, low_height_, high_height_,
                     margin + leaf_pitch / 2.0, leaf_pitch};
      label_line_ = frame_.leaf_end + label_gap;
      group_line_ = label_line_ + labels_room + 2.0;
      axis_line_ = margin + spread + 2.0;
      double right = std::max(frame_.leaf_end + ticks_room / 2.0, label_line_ + labels_room);
      if (picture_.cut) right = std::max(right, group_line_ + 1.2 + group_number_width());
      width_ = right + margin;
      height_ = axis_line_ + tick_length + 0.5 + tick_size * 0.8 + 1.5 + title_size + margin;
    } else {
      const double title_room = title_size + 1.5;
      axis_line_ = margin + title_room + ticks_room + 1.0 + tick_length;
      const double root_end = margin + tick_size / 2.0;
      frame_ = Frame{Orientation::top, root_end + top_extent, top_extent, low_height_, high_height_,
                     axis_line_ + 2.0 + leaf_pitch / 2.0, leaf_pitch};
      label_line_ = frame_.leaf_end + label_gap;
      group_line_ = label_line_ + labels_room + 2.0;
      width_ = axis_line_ + 2.0 + spread + margin;
      double bottom = std::max(frame_.leaf_end + tick_size / 2.0, label_line_ + labels_room);
      if (picture_.cut) bottom = std::max(bottom, group_line_ + 1.2 + label_size);
      height_ = bottom + margin;
    }
  }

  // Leaves at their positions, a merge midway between its two sides.
  double position_of(int node) const {
    if (tree_.is_leaf(node)) return tree_.position_of(node);
    return (position_of(tree_.left(node)) + position_of(tree_.right(node))) / 2.0;
  }

  void write_cut_line() {
    if (!picture_.cut || !picture_.cut->height) return;
    const double height = *picture_.cut->height;
    if (height < low_height_ || height > high_height_) return;
    out_ += "<path class=\"cut\" d=\"M " + frame_.point(height, 0.5) + " " + frame_.position_move() + " " +
            number(frame_.along_positions(tree_.count() + 0.5)) +
            "\" fill=\"none\" stroke=\"#888888\" stroke-width=\"0.25\" stroke-dasharray=\"1.5 1\"/>\n";
  }

  // Each merge is a U: from the left side's node along the height axis up
  // to the merge's height, across to the right side's position, and back
  // down to the right side's node.
  void write_links() {
    out_ += "<g class=\"links\" fill=\"none\" stroke=\"" + std::string(link_colour) +
            "\" stroke-width=\"0.3\" stroke-linecap=\"square\">\n";
    for (int m = 1; m <= tree_.merge_count(); ++m) {
      const int node = tree_.node_of_merge(m);
      const int left = tree_.left(node), right = tree_.right(node);
      out_ += "<path id=\"join-" + std::to_string(m) + "\" class=\"join\" d=\"M " +
              frame_.point(scale_.height(tree_, left), position_of(left)) + " " + frame_.height_move() + " " +
              number(frame_.along_height(scale_.height(tree_, node))) + " " + frame_.position_move() + " " +
              number(frame_.along_positions(position_of(right))) + " " + frame_.height_move() + " " +
              number(frame_.along_height(scale_.height(tree_, right))) + "\"";
      if (picture_.cut && picture_.cut->applied[m]) {
        out_ += " stroke=\"" + std::string(colour_of_group(picture_.cut->group_of_thing[tree_.merge(m).keep_label])) +
                "\"";
      }
      out_ += "/>\n";
    }
    out_ += "</g>\n";
  }

  // Labels beside the leaves' ends, centred on their positions by a shift
  // of a third of the size: dy works in every renderer, unlike a baseline
  // setting.
  void write_leaves() {
    const bool left = picture_.orientation == Orientation::left;
    out_ += "<g class=\"leaves\" font-size=\"" + number(label_size) + "\"" +
            (left ? "" : " text-anchor=\"end\"") + ">\n";
    for (int p = 1; p <= tree_.count(); ++p) {
      const double across = frame_.along_positions(p);
      const std::string x = number(left ? label_line_ : across), y = number(left ? across : label_line_);
      out_ += "<text class=\"leaf\" x=\"" + x + "\" y=\"" + y + "\" dy=\"0.35em\"";
      if (!left) out_ += " transform=\"rotate(-90 " + x + " " + y + ")\"";
      out_ += '>';
      out_ += escaped(labels_[tree_.thing_at(p)]);
      out_ += "</text>\n";
    }
    out_ += "</g>\n";
  }

  void write_axis() {
    const bool left = picture_.orientation == Orientation::left;
    const double low = frame_.along_height(low_height_), high = frame_.along_height(high_height_);
    out_ += "<g class=\"axis\" stroke=\"" + std::string(link_colour) + "\" stroke-width=\"0.25\" font-size=\"" +
            number(tick_size) + "\"" + (left ? " text-anchor=\"middle\"" : " text-anchor=\"end\"") + ">\n";
    out_ += left ? line(low, axis_line_, high, axis_line_, "axis-line")
                 : line(axis_line_, low, axis_line_, high, "axis-line");
    for (long long tick = axis_.first_tick; tick <= axis_.last_tick; ++tick) {
      const double at = frame_.along_height(scale_.height_at_value(axis_.value(tick)));
      if (left) {
        out_ += line(at, axis_line_, at, axis_line_ + tick_length, "tick");
        out_ += "<text class=\"tick-label\" x=\"" + number(at) + "\" y=\"" +
                number(axis_line_ + tick_length + 0.5 + tick_size * 0.8) + "\" stroke=\"none\">" +
                tick_text(tick) + "</text>\n";
      } else {
        out_ += line(axis_line_ - tick_length, at, axis_line_, at, "tick");
        out_ += "<text class=\"tick-label\" x=\"" + number(axis_line_ - tick_length - 1.0) + "\" y=\"" +
                number(at) + "\" dy=\"0.35em\" stroke=\"none\">" + tick_text(tick) + "</text>\n";
      }
    }
    const std::string title = scale_.kind() == core::DataKind::similarity ? "Similarity" : "Dissimilarity";
    const double middle = (low + high) / 2.0;
    if (left) {
      out_ += "<text class=\"axis-title\" x=\"" + number(middle) + "\" y=\"" +
              number(axis_line_ + tick_length + 0.5 + tick_size * 0.8 + 1.5 + title_size * 0.8) +
              "\" font-size=\"" + number(title_size) + "\" stroke=\"none\">" + title + "</text>\n";
    } else {
      const std::string x = number(margin + title_size / 2.0), y = number(middle);
      out_ += "<text class=\"axis-title\" x=\"" + x + "\" y=\"" + y + "\" dy=\"0.35em\" font-size=\"" +
              number(title_size) + "\" text-anchor=\"middle\" stroke=\"none\" transform=\"rotate(-90 " + x + " " +
              y + ")\">" + title + "</text>\n";
    }
    out_ += "</g>\n";
  }

  static std::string line(double x1, double y1, double x2, double y2, const char* kind) {
    return "<line class=\"" + std::string(kind) + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" +
           number(x2) + "\" y2=\"" + number(y2) + "\"/>\n";
  }

  // A bar beside each run of consecutive leaves of one group, with the
  // group's number.
  void write_groups() {
    if (!picture_.cut) return;
    const bool left = picture_.orientation == Orientation::left;
    out_ += "<g class=\"groups\" stroke-width=\"0.6\" font-size=\"" + number(label_size) + "\"" +
            (left ? "" : " text-anchor=\"middle\"") + ">\n";
    for (int first = 1; first <= tree_.count();) {
      const int group = picture_.cut->group_of_thing[tree_.thing_at(first)];
      int last = first;
      while (last < tree_.count() && picture_.cut->group_of_thing[tree_.thing_at(last + 1)] == group) ++last;
      const std::string colour = colour_of_group(group);
      const double from = frame_.along_positions(first - 0.4), to = frame_.along_positions(last + 0.4);
      const double middle = (from + to) / 2.0;
      if (left) {
        out_ += "<line class=\"group\" x1=\"" + number(group_line_) + "\" y1=\"" + number(from) + "\" x2=\"" +
                number(group_line_) + "\" y2=\"" + number(to) + "\" stroke=\"" + colour + "\"/>\n";
        out_ += "<text class=\"group-number\" x=\"" + number(group_line_ + 1.2) + "\" y=\"" + number(middle) +
                "\" dy=\"0.35em\" fill=\"" + colour + "\">" + std::to_string(group) + "</text>\n";
      } else {
        out_ += "<line class=\"group\" x1=\"" + number(from) + "\" y1=\"" + number(group_line_) + "\" x2=\"" +
                number(to) + "\" y2=\"" + number(group_line_) + "\" stroke=\"" + colour + "\"/>\n";
        out_ += "<text class=\"group-number\" x=\"" + number(middle) + "\" y=\"" +
                number(group_line_ + 1.2 + label_size * 0.8) + "\" fill=\"" + colour + "\">" +
                std::to_string(group) + "</text>\n";
      }
      first = last + 1;
    }
    out_ += "</g>\n";
  }

  const core::MergeTree& tree_;
  const core::HeightScale& scale_;
  const Labels& labels_;
  const Picture& picture_;
  Axis axis_;
  double low_height_ = 0.0, high_height_ = 1.0;
  Frame frame_{};
  double label_line_ = 0.0;  // where the labels begin, across the height axis
  double group_line_ = 0.0;  // where the group bars stand
  double axis_line_ = 0.0;   // where the height axis stands
  double width_ = 0.0, height_ = 0.0;
  std::string out_;
};

}  // namespace

double text_width(std::string_view text, double size) {
  double thousandths = 0.0;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Beyond ASCII, a full square: wide enough for any letter.
    thousandths += lead >= 0x20 && lead < 0x7F ? ascii_widths[lead - 0x20] : 1000;
    at += first_utf8_character(text.substr(at)).length;
  }
  return thousandths / 1000.0 * size * slack_factor;
}

Axis axis_for(double lowest, double highest) {
  const double raw_step = (highest - lowest) / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw_step)));
  const double mantissa = raw_step / power;
  Axis axis;
  axis.step = (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0) * power;
  // A value that is a multiple of the step up to rounding is one.
  constexpr double slack = 1e-9;
  axis.first_tick = static_cast<long long>(std::floor(lowest / axis.step + slack));
  axis.last_tick = static_cast<long long>(std::ceil(highest / axis.step - slack));
  axis.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(axis.step) + slack)));
  return axis;
}

std::string svg_text(const core::MergeTree& tree, const core::HeightScale& scale, const Labels& labels, const Picture& picture) {
  return SvgWriter(tree, scale, labels, picture).write();
}

}  // namespace tree
