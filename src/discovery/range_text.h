// A range as the layer's reasons name it: "0 to 100", "1 to 16", "0 to 0.9".
#ifndef ZRCOMM_SRC_DISCOVERY_RANGE_TEXT_H
#define ZRCOMM_SRC_DISCOVERY_RANGE_TEXT_H

#include <cstdio>
#include <string>

#include "zrcomm/limits.h"

namespace zrcomm::discovery {

inline std::string RangeText(const ZrRange<int>& range) {
  return std::to_string(range.least) + " to " + std::to_string(range.most);
}

// Bounds with a fraction as they are written, without trailing zeros.
inline std::string RangeText(const ZrRange<double>& range) {
  char text[64];
  std::snprintf(text, sizeof text, "%g to %g", range.least, range.most);
  return text;
}

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_RANGE_TEXT_H
