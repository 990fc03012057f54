/*
 * Stores the leaf order after the merge pairs and reads it back into positions starting at 1.
 * Values are not checked here.
 */
#include "upgma/files/sorted_file.h"

namespace files {
namespace {

// Five records of 20 entries hold the full capacity of 100; 45 entries make records of 20, 20 and
// 5.
const records::ParsedLayout written_order = records::parse_layout("2000(4(20I3,/),20I3)");
const records::ParsedLayout order_layout = records::parse_layout("3004(4(20I3,/),20I3)");

}  // namespace

void write_leaf_order(records::RecordLayer& layer, int unit, std::span<const std::int32_t> order) {
  layer.begin_write(records::unit(unit), written_order);
  layer.write_items(order);
  layer.end_write();
}

void read_leaf_order(records::RecordLayer& layer, int unit, int count, LeafOrder& order) {
  layer.begin_read(records::unit(unit), &order_layout);
  for (int p = 1; p <= count; ++p) layer.read_item(order[p]);
  layer.end_read();
}

}  // namespace files
