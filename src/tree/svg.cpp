#include "tree/svg.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/number_text.h"
#include "tree/errors.h"
#include "io/xml_text.h"

namespace tree {
namespace {

// Sizes in millimetres, the picture's user unit.
constexpr double margin = 6.0;
constexpr double tick_length = 1.5;
constexpr double label_gap = 1.5;
constexpr double left_extent = 120.0;  // length of the height axis, root on the left
constexpr double top_extent = 90.0;    // root at the top
constexpr double shortest_extent = 10.0;  // the least of it that a fitted picture may leave
constexpr double default_font_points = 10.0;
constexpr double mm_per_point = 25.4 / 72.0;
// Leaves stand 10/7 of the label size apart; ticks are labelled at 6/7 of it.
constexpr double pitch_per_label = 10.0 / 7.0;
constexpr double tick_per_label = 6.0 / 7.0;
// A heading at 6/5 of the label size, with its gap above the dendrogram.
constexpr double heading_per_label = 6.0 / 5.0;
constexpr double heading_gap = 3.0;
constexpr const char* link_colour = "#222222";

// Twelve colours that stay apart on white and, the first six (Okabe and
// Ito's), also with weak colour vision. The thirteenth group takes the
// first colour again, dashed, and so on; the group numbers beside the bars
// tell every group apart, in grey too.
constexpr const char* group_colours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9",
                                         "#882255", "#117733", "#332288", "#999933", "#661100", "#AA4499"};
constexpr auto colour_count = static_cast<int>(std::size(group_colours));

const char* colour_of_group(int group) { return group_colours[(group - 1) % colour_count]; }
bool dashed_group(int group) { return (group - 1) / colour_count % 2 == 1; }

// The stroke of a group's links and bar.
std::string group_stroke(int group) {
  std::string stroke = " stroke=\"" + std::string(colour_of_group(group)) + "\"";
  if (dashed_group(group)) stroke += " stroke-dasharray=\"1.2 0.6\"";
  return stroke;
}

// What the picture shows of the tree: every merge, or only the last ones,
// each subtree below them standing as one leaf at height 0, as SciPy's
// truncate_mode="lastp" draws it.
class ShownTree {
 public:
  ShownTree(const core::MergeTree& tree, std::optional<int> last_merges)
      : tree_(tree),
        first_merge_(tree.merge_count() - std::min(last_merges.value_or(tree.merge_count()), tree.merge_count()) + 1),
        position_(static_cast<std::size_t>(tree.root()) + 1, 0.0) {
    for (int m = first_merge_; m <= tree.merge_count(); ++m) {
      const int node = tree.node_of_merge(m);
      for (const int side : {tree.left(node), tree.right(node)}) {
        if (stands_as_leaf(side)) leaves_.push_back(side);
      }
    }
    std::sort(leaves_.begin(), leaves_.end(),
              [&](int a, int b) { return tree.first_position(a) < tree.first_position(b); });
    for (std::size_t slot = 0; slot < leaves_.size(); ++slot) {
      position_[static_cast<std::size_t>(leaves_[slot])] = static_cast<double>(slot + 1);
    }
    // Children are made before their parents.
    for (int m = first_merge_; m <= tree.merge_count(); ++m) {
      const int node = tree.node_of_merge(m);
      position_[static_cast<std::size_t>(node)] =
          (position(tree.left(node)) + position(tree.right(node))) / 2.0;
    }
  }

  int first_merge() const { return first_merge_; }
  int leaf_count() const { return static_cast<int>(leaves_.size()); }
  int leaf_at(int slot) const { return leaves_[static_cast<std::size_t>(slot - 1)]; }
  bool stands_as_leaf(int node) const { return tree_.is_leaf(node) || tree_.merge_of_node(node) < first_merge_; }
  // Leaves at their slots, a merge midway between its two sides.
  double position(int node) const { return position_[static_cast<std::size_t>(node)]; }
  double height(const core::HeightScale& scale, int node) const {
    return stands_as_leaf(node) ? 0.0 : scale.height(tree_, node);
  }

 private:
  const core::MergeTree& tree_;
  int first_merge_;
  std::vector<int> leaves_;       // by slot, from 1
  std::vector<double> position_;  // by node
};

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
  for (char c : io::xml_text(bytes)) {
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
      : tree_(tree), scale_(scale), labels_(labels), picture_(picture), shown_(tree, picture.truncate) {}

  std::string write() {
    set_up_axis();
    lay_out();
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(width_) +
            "mm\" height=\"" + number(height_) + "mm\" viewBox=\"0 0 " + number(width_) + " " + number(height_) +
            "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
    out_ += "<title>" + escaped(picture_.title) + "</title>\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    write_heading();
    write_cut_line();
    write_bands();
    write_links();
    write_leaves();
    write_axis();
    write_groups();
    if (heading_room_ > 0.0) out_ += "</g>\n";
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
    for (const core::JoinedGroup& group : picture_.joined) {  // the bands reach the farthest proximity
      lowest = std::min(lowest, group.farthest);
      highest = std::max(highest, group.farthest);
    }
    // A tree whose merges all stand at the leaves' end gets an axis that
    // reaches out from there, towards the root: lower values for
    // similarities. One unit, or as much as the value where one unit
    // would be lost in it.
    if (!(lowest < highest)) {
      const double reach = std::max(1.0, std::abs(similarity ? lowest : highest));
      if (similarity) {
        lowest -= reach;
      } else {
        highest += reach;
      }
    }
    axis_ = axis_for(lowest, highest);
    const double low_end = scale_.height_at_value(axis_.value(axis_.first_tick));
    const double high_end = scale_.height_at_value(axis_.value(axis_.last_tick));
    low_height_ = std::min(low_end, high_end);
    high_height_ = std::max(low_end, high_end);
  }

  // A thing's label, or the number of things of a subtree drawn as a leaf.
  std::string leaf_label(int node) const {
    if (tree_.is_leaf(node)) return labels_[static_cast<std::size_t>(node)];
    std::string count = std::to_string(tree_.merge(tree_.merge_of_node(node)).new_size);
    return count.insert(0, 1, '(') += ')';
  }

  double widest_label() const {
    double widest = 0.0;
    for (int slot = 1; slot <= shown_.leaf_count(); ++slot) {
      widest = std::max(widest, text_width(io::xml_text(leaf_label(shown_.leaf_at(slot))), label_size_));
    }
    return widest;
  }
  double widest_tick_label() const {
    double widest = 0.0;
    for (long long tick = axis_.first_tick; tick <= axis_.last_tick; ++tick) {
      widest = std::max(widest, text_width(tick_text(tick), tick_size_));
    }
    return widest;
  }
  std::string tick_text(long long tick) const { return core::fixed(axis_.value(tick), axis_.decimals); }
  double group_number_width() const {
    return picture_.cut ? text_width(std::to_string(picture_.cut->group_count), label_size_) : 0.0;
  }

  // The sizes of the texts: the labels' from --font-size, else 10 pt, or
  // less where a picture fitted to its size leaves the leaves closer.
  void set_text_sizes() {
    const double font = picture_.font_size.value_or(default_font_points) * mm_per_point;
    tick_size_ = font * tick_per_label;
    title_size_ = font;
    label_size_ = font;
    heading_size_ = font * heading_per_label;
    heading_room_ = picture_.heading.empty() ? 0.0 : heading_size_ + heading_gap;
  }

  // Room across the leaves that is not theirs: the axis and its title, and
  // the margins.
  double room_beside_leaves(double ticks_room) const {
    if (picture_.orientation == Orientation::left) {
      return margin + 2.0 + tick_length + 0.5 + tick_size_ * 0.8 + 1.5 + title_size_ + margin;
    }
    return margin + title_size_ + 1.5 + ticks_room + 1.0 + tick_length + 2.0 + margin;
  }

  // Room along the heights that is not the tree's: the labels, the group
  // numbers and the margins.
  double room_beyond_tree(double ticks_room, double labels_room) const {
    const double groups_room = picture_.cut ? 2.0 + 1.2 + (picture_.orientation == Orientation::left
                                                              ? group_number_width()
                                                              : label_size_)
                                            : 0.0;
    const double root_room = picture_.orientation == Orientation::left ? ticks_room / 2.0 : tick_size_ / 2.0;
    return margin + root_room + label_gap + labels_room + groups_room + margin;
  }

  // The pitch of the leaves and the length of the height axis: fixed, or
  // what the asked size leaves for them.
  void fit(double ticks_room) {
    const bool left = picture_.orientation == Orientation::left;
    if (!picture_.size) {
      pitch_ = label_size_ * pitch_per_label;
      extent_ = left ? left_extent : top_extent;
      return;
    }
    // The heading takes its row off the height of the page.
    const double across = left ? picture_.size->height - heading_room_ : picture_.size->width;
    const double along = left ? picture_.size->width : picture_.size->height - heading_room_;
    const double full_label = label_size_;
    pitch_ = (across - room_beside_leaves(ticks_room)) / shown_.leaf_count();
    if (!picture_.font_size) label_size_ = std::min(label_size_, pitch_ / pitch_per_label);
    extent_ = along - room_beyond_tree(ticks_room, widest_label());
    if (pitch_ > 0.0 && label_size_ > 0.0 && extent_ >= shortest_extent) return;
    // The size at which the labels need not be made smaller.
    label_size_ = full_label;
    const double least_across = room_beside_leaves(ticks_room) + shown_.leaf_count() * full_label * pitch_per_label +
                                (left ? heading_room_ : 0.0);
    const double least_along = room_beyond_tree(ticks_room, widest_label()) + shortest_extent +
                               (left ? 0.0 : heading_room_);
    const auto mm = [](double value) { return core::fixed(std::ceil(value), 0); };
    throw DataError{"--size " + core::shortest_fixed(picture_.size->width) + "x" +
                    core::shortest_fixed(picture_.size->height) +
                    " leaves no room for the tree: with these labels it needs at least " +
                    mm(left ? least_along : least_across) + "x" + mm(left ? least_across : least_along)};
  }

  void lay_out() {
    set_text_sizes();
    const double ticks_room = widest_tick_label();
    fit(ticks_room);
    const double labels_room = widest_label();
    const double spread = shown_.leaf_count() * pitch_;
    if (picture_.orientation == Orientation::left) {
      const double root_end = margin + ticks_room / 2.0;
      frame_ = Frame{Orientation::left, root_end + extent_, extent_, low_height_, high_height_, margin + pitch_ / 2.0,
                     pitch_};
      label_line_ = frame_.leaf_end + label_gap;
      group_line_ = label_line_ + labels_room + 2.0;
      axis_line_ = margin + spread + 2.0;
      double right = std::max(frame_.leaf_end + ticks_room / 2.0, label_line_ + labels_room);
      if (picture_.cut) right = std::max(right, group_line_ + 1.2 + group_number_width());
      width_ = right + margin;
      height_ = axis_line_ + tick_length + 0.5 + tick_size_ * 0.8 + 1.5 + title_size_ + margin;
    } else {
      const double title_room = title_size_ + 1.5;
      axis_line_ = margin + title_room + ticks_room + 1.0 + tick_length;
      const double root_end = margin + tick_size_ / 2.0;
      frame_ = Frame{Orientation::top, root_end + extent_, extent_, low_height_, high_height_,
                     axis_line_ + 2.0 + pitch_ / 2.0, pitch_};
      label_line_ = frame_.leaf_end + label_gap;
      group_line_ = label_line_ + labels_room + 2.0;
      width_ = axis_line_ + 2.0 + spread + margin;
      double bottom = std::max(frame_.leaf_end + tick_size_ / 2.0, label_line_ + labels_room);
      if (picture_.cut) bottom = std::max(bottom, group_line_ + 1.2 + label_size_);
      height_ = bottom + margin;
    }
    if (heading_room_ > 0.0) {
      width_ = std::max(width_, margin + text_width(io::xml_text(picture_.heading), heading_size_) + margin);
      height_ += heading_room_;
    }
  }

  // The heading, centred above the dendrogram, which a group moves down
  // below it: everything else keeps the coordinates of a picture without.
  void write_heading() {
    if (heading_room_ == 0.0) return;
    out_ += "<text class=\"heading\" x=\"" + number(width_ / 2.0) + "\" y=\"" + number(margin + heading_size_ * 0.8) +
            "\" font-size=\"" + number(heading_size_) + "\" font-weight=\"bold\" text-anchor=\"middle\">" +
            escaped(picture_.heading) + "</text>\n";
    out_ += "<g transform=\"translate(0 " + number(heading_room_) + ")\">\n";
  }

  void write_cut_line() {
    if (!picture_.cut || !picture_.cut->height) return;
    const double height = *picture_.cut->height;
    if (height < low_height_ || height > high_height_) return;
    out_ += "<path class=\"cut\" d=\"M " + frame_.point(height, 0.5) + " " + frame_.position_move() + " " +
            number(frame_.along_positions(shown_.leaf_count() + 0.5)) +
            "\" fill=\"none\" stroke=\"#888888\" stroke-width=\"0.25\" stroke-dasharray=\"1.5 1\"/>\n";
  }

  // A band behind each joined group, across its leaves, from its height to
  // the farthest proximity between its parts (within the axis).
  void write_bands() {
    if (picture_.joined.empty()) return;
    out_ += "<g class=\"bands\" fill=\"#d8d8d8\" fill-opacity=\"0.7\">\n";
    for (const core::JoinedGroup& group : picture_.joined) {
      if (group.last_merge < shown_.first_merge()) continue;
      const int node = tree_.node_of_merge(group.last_merge);
      int first = node, last = node;
      while (!shown_.stands_as_leaf(first)) first = tree_.left(first);
      while (!shown_.stands_as_leaf(last)) last = tree_.right(last);
      const double from = std::clamp(scale_.height_of(group.closest), low_height_, high_height_);
      const double to = std::clamp(scale_.height_of(group.farthest), low_height_, high_height_);
      const double a = frame_.along_height(std::max(from, to)), b = frame_.along_height(std::min(from, to));
      const double c = frame_.along_positions(shown_.position(first) - 0.4);
      const double d = frame_.along_positions(shown_.position(last) + 0.4);
      const bool left = picture_.orientation == Orientation::left;
      const double x = left ? a : c, y = left ? c : a;
      const double width = left ? b - a : d - c, height = left ? d - c : b - a;
      out_ += "<rect class=\"band\" id=\"band-" + std::to_string(group.last_merge) + "\" x=\"" + number(x) +
              "\" y=\"" + number(y) + "\" width=\"" + number(std::max(width, 0.2)) + "\" height=\"" +
              number(std::max(height, 0.2)) + "\"/>\n";
    }
    out_ += "</g>\n";
  }

  // Each merge is a U: from the left side's node along the height axis up
  // to the merge's height, across to the right side's position, and back
  // down to the right side's node.
  void write_links() {
    out_ += "<g class=\"links\" fill=\"none\" stroke=\"" + std::string(link_colour) +
            "\" stroke-width=\"0.3\" stroke-linecap=\"square\">\n";
    for (int m = shown_.first_merge(); m <= tree_.merge_count(); ++m) {
      const int node = tree_.node_of_merge(m);
      const int left = tree_.left(node), right = tree_.right(node);
      out_ += "<path id=\"join-" + std::to_string(m) + "\" class=\"join\" d=\"M " +
              frame_.point(shown_.height(scale_, left), shown_.position(left)) + " " + frame_.height_move() + " " +
              number(frame_.along_height(shown_.height(scale_, node))) + " " + frame_.position_move() + " " +
              number(frame_.along_positions(shown_.position(right))) + " " + frame_.height_move() + " " +
              number(frame_.along_height(shown_.height(scale_, right))) + "\"";
      if (picture_.cut && picture_.cut->applied[static_cast<std::size_t>(m)]) {
        out_ += group_stroke(picture_.cut->group_of_thing[static_cast<std::size_t>(tree_.merge(m).keep_label)]);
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
    out_ += "<g class=\"leaves\" font-size=\"" + number(label_size_) + "\"" +
            (left ? "" : " text-anchor=\"end\"") + ">\n";
    for (int p = 1; p <= shown_.leaf_count(); ++p) {
      const double across = frame_.along_positions(p);
      const std::string x = number(left ? label_line_ : across), y = number(left ? across : label_line_);
      out_ += "<text class=\"leaf\" x=\"" + x + "\" y=\"" + y + "\" dy=\"0.35em\"";
      if (!left) out_ += " transform=\"rotate(-90 " + x + " " + y + ")\"";
      out_ += '>';
      out_ += escaped(leaf_label(shown_.leaf_at(p)));
      out_ += "</text>\n";
    }
    out_ += "</g>\n";
  }

  void write_axis() {
    const bool left = picture_.orientation == Orientation::left;
    const double low = frame_.along_height(low_height_), high = frame_.along_height(high_height_);
    out_ += "<g class=\"axis\" stroke=\"" + std::string(link_colour) + "\" stroke-width=\"0.25\" font-size=\"" +
            number(tick_size_) + "\"" + (left ? " text-anchor=\"middle\"" : " text-anchor=\"end\"") + ">\n";
    out_ += left ? line(low, axis_line_, high, axis_line_, "axis-line")
                 : line(axis_line_, low, axis_line_, high, "axis-line");
    for (long long tick = axis_.first_tick; tick <= axis_.last_tick; ++tick) {
      const double at = frame_.along_height(scale_.height_at_value(axis_.value(tick)));
      if (left) {
        out_ += line(at, axis_line_, at, axis_line_ + tick_length, "tick");
        out_ += "<text class=\"tick-label\" x=\"" + number(at) + "\" y=\"" +
                number(axis_line_ + tick_length + 0.5 + tick_size_ * 0.8) + "\" stroke=\"none\">" +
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
              number(axis_line_ + tick_length + 0.5 + tick_size_ * 0.8 + 1.5 + title_size_ * 0.8) +
              "\" font-size=\"" + number(title_size_) + "\" stroke=\"none\">" + title + "</text>\n";
    } else {
      const std::string x = number(margin + title_size_ / 2.0), y = number(middle);
      out_ += "<text class=\"axis-title\" x=\"" + x + "\" y=\"" + y + "\" dy=\"0.35em\" font-size=\"" +
              number(title_size_) + "\" text-anchor=\"middle\" stroke=\"none\" transform=\"rotate(-90 " + x + " " +
              y + ")\">" + title + "</text>\n";
    }
    out_ += "</g>\n";
  }

  static std::string line(double x1, double y1, double x2, double y2, const char* kind) {
    return "<line class=\"" + std::string(kind) + "\" x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" +
           number(x2) + "\" y2=\"" + number(y2) + "\"/>\n";
  }

  // The group of a drawn leaf: its thing's, or the one group of all the
  // things of its subtree; 0 for a subtree that the cut parts.
  int group_of_leaf(int slot) const {
    const int node = shown_.leaf_at(slot);
    const std::vector<int>& group_of_thing = picture_.cut->group_of_thing;
    const int group = group_of_thing[static_cast<std::size_t>(tree_.thing_at(tree_.first_position(node)))];
    for (int p = tree_.first_position(node); p <= tree_.last_position(node); ++p) {
      if (group_of_thing[static_cast<std::size_t>(tree_.thing_at(p))] != group) return 0;
    }
    return group;
  }

  // A bar beside each run of consecutive leaves of one group, with the
  // group's number.
  void write_groups() {
    if (!picture_.cut) return;
    const bool left = picture_.orientation == Orientation::left;
    out_ += "<g class=\"groups\" stroke-width=\"0.6\" font-size=\"" + number(label_size_) + "\"" +
            (left ? "" : " text-anchor=\"middle\"") + ">\n";
    for (int first = 1; first <= shown_.leaf_count();) {
      const int group = group_of_leaf(first);
      int last = first;
      while (last < shown_.leaf_count() && group_of_leaf(last + 1) == group) ++last;
      if (group != 0) write_group(group, first, last, left);
      first = last + 1;
    }
    out_ += "</g>\n";
  }

  void write_group(int group, int first, int last, bool left) {
    const std::string colour = colour_of_group(group);
    const double from = frame_.along_positions(first - 0.4), to = frame_.along_positions(last + 0.4);
    const double middle = (from + to) / 2.0;
    if (left) {
      out_ += "<line class=\"group\" x1=\"" + number(group_line_) + "\" y1=\"" + number(from) + "\" x2=\"" +
              number(group_line_) + "\" y2=\"" + number(to) + "\"" + group_stroke(group) + "/>\n";
      out_ += "<text class=\"group-number\" x=\"" + number(group_line_ + 1.2) + "\" y=\"" + number(middle) +
              "\" dy=\"0.35em\" fill=\"" + colour + "\">" + std::to_string(group) + "</text>\n";
    } else {
      out_ += "<line class=\"group\" x1=\"" + number(from) + "\" y1=\"" + number(group_line_) + "\" x2=\"" +
              number(to) + "\" y2=\"" + number(group_line_) + "\"" + group_stroke(group) + "/>\n";
      out_ += "<text class=\"group-number\" x=\"" + number(middle) + "\" y=\"" +
              number(group_line_ + 1.2 + label_size_ * 0.8) + "\" fill=\"" + colour + "\">" +
              std::to_string(group) + "</text>\n";
    }
  }

  const core::MergeTree& tree_;
  const core::HeightScale& scale_;
  const Labels& labels_;
  const Picture& picture_;
  ShownTree shown_;
  double label_size_ = 0.0, tick_size_ = 0.0, title_size_ = 0.0;
  double heading_size_ = 0.0, heading_room_ = 0.0;  // no room: no heading
  double pitch_ = 0.0;   // between two leaves
  double extent_ = 0.0;  // of the height axis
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
    at += io::first_utf8_character(text.substr(at)).length;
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

Picture picture_of(const Options& options, std::string default_title, const core::Cut* cut) {
  return Picture{options.orientation, options.title.value_or(std::move(default_title)),
                 options.title.value_or(""), cut, options.size, options.font_size, options.truncate, {}};
}

}  // namespace tree
