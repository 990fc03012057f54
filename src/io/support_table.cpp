/*
 * Builds the bootstrap table in one string, pairing merges and fits by index, so that the row
 * numbered m + 1 shows step m beside its own fit.
 */
#include "io/support_table.h"

#include <stdexcept>

#include "core/number_text.h"

namespace io {

std::string support_text(std::span<const core::MergeStep> merges, std::span<const core::MultiscaleFit> fits) {
  // Checked before the loop, which indexes fits by the count of merges and would read past the end
  // of a shorter span.
  if (merges.size() != fits.size()) throw std::invalid_argument("a fit for each merge");
  std::string text = "merge\tkeep\tdrop\tsize\tau\tbp\tse_au\tse_bp\n";
  for (std::size_t m = 0; m < merges.size(); ++m) {
    const core::MergeStep& step = merges[m];
    const core::MultiscaleFit& fit = fits[m];
    text += std::to_string(m + 1) + '\t' + std::to_string(step.keep_label) + '\t' + std::to_string(step.drop_label) +
            '\t' + std::to_string(step.new_size);
    for (const double value : {fit.p.au, fit.p.bp, fit.se.au, fit.se.bp}) text += '\t' + core::shortest_text(value);
    text += '\n';
  }
  return text;
}

}  // namespace io
