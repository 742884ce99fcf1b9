/*
 * Collects rows of cells and prints them as aligned columns. The headings are kept as the first
 * row, which fixes the number of columns for every later row.
 */
#include "display/table.h"

#include <algorithm>

#include <zrcomm/shown_text.h>

namespace zrtool {

Table::Table(std::vector<std::string> headings) {
  rows_.push_back(std::move(headings));
}

void Table::AddRow(std::vector<std::string> cells) {
  // Missing cells become empty and surplus ones are dropped, so Print can index each row up to the
  // column count.
  cells.resize(rows_.front().size());
  rows_.push_back(std::move(cells));
}

void Table::Print(std::ostream& out) const {
  const size_t columns = rows_.front().size();
  // A cell never reaches the terminal with a character that reorders or
  // hides what follows it.
  std::vector<std::vector<std::string>> shown = rows_;
  // Escaping comes before measuring, because an escape is wider than the character it replaces.
  for (auto& row : shown) {
    for (std::string& cell : row) cell = ZrShownText(cell);
  }
  std::vector<size_t> widths(columns, 0);
  for (const auto& row : shown) {
    for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], ZrDisplayWidth(row[c]));
  }
  for (const auto& row : shown) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      line += row[c];
      // Two spaces part the columns: a cell of 4 in a column of 6 gets 4. The last column is not
      // padded, which avoids trailing blanks.
      if (c + 1 < columns) line += std::string(widths[c] - ZrDisplayWidth(row[c]) + 2, ' ');
    }
    out << line << "\n";
  }
}

}  // namespace zrtool
