/*
 * Turns the headings and the rows of the device table into CSV text, with each heading, identity
 * and cell passed through Field for quoting.
 */
#include "ui/export_csv.h"

namespace zrtool {

namespace {

// The single quote goes in before the quoting, so it ends up inside the field: =1+2 becomes
// "'=1+2" and a"b becomes "a""b".
std::string Field(const std::string& text) {
  std::string value = text;
  if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos) {
    value = "'" + value;
  }
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string CsvHeadingLine(const std::vector<std::string>& headings) {
  std::string csv = Field("device") + "," + Field("answering");
  for (const std::string& heading : headings) csv += "," + Field(heading);
  return csv + "\r\n";
}

std::string CsvLines(const std::vector<Json>& rows) {
  std::string csv;
  for (const Json& row : rows) {
    csv +=
        Field(row["id"].get<std::string>()) + "," + (row["answering"].get<bool>() ? "yes" : "no");
    for (const Json& cell : row["cells"]) csv += "," + Field(cell.get<std::string>());
    csv += "\r\n";
  }
  return csv;
}

}  // namespace zrtool
