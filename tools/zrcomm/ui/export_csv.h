// The device table as CSV (RFC 4180): a heading line, then one line per
// device with its identity, whether it answers, and its cells.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_EXPORT_CSV_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_EXPORT_CSV_H

#include <string>
#include <vector>

#include "records/record_json.h"

namespace zrtool {

// The heading line, then one line per row as DeviceBook::RowsFrom gives
// them, so that a long table is written a part at a time. A cell that a
// spreadsheet would take for a formula (=, +, -, @ first) is written after
// a single quote.
std::string CsvHeadingLine(const std::vector<std::string>& headings);
std::string CsvLines(const std::vector<Json>& rows);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_EXPORT_CSV_H
