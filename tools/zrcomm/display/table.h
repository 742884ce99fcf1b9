// An aligned text table: columns padded to their widest cell, by the width
// each cell takes on a terminal; invisible format characters are escaped.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TABLE_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace zrtool {

class Table {
 public:
  explicit Table(std::vector<std::string> headings);
  void AddRow(std::vector<std::string> cells);
  void Print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TABLE_H
