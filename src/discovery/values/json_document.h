// A strict reader of JSON text (RFC 8259) into a small document tree, for
// the readers of records: every fault named with its line and column.
#ifndef ZRCOMM_SRC_DISCOVERY_VALUES_JSON_DOCUMENT_H
#define ZRCOMM_SRC_DISCOVERY_VALUES_JSON_DOCUMENT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zrcomm/status.h"

namespace zrjson {

struct Node {
  enum class Type { kNull, kBool, kInteger, kFraction, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  int64_t integer = 0;  // an integer beyond 64 bits is clamped to the nearest end
  std::string string;
  std::vector<Node> items;                            // an array's values
  std::vector<std::pair<std::string, Node>> members;  // an object's, in the order given

  // The member under `key`, or null.
  const Node* Find(const std::string& key) const;
};

// "an array", "a string", ...: for messages that say what was given.
const char* TypeName(Node::Type type);

// Deepest nesting of arrays and objects that Parse accepts.
constexpr int kMaxDepth = 64;

// One JSON value and nothing after it but white space; a fault's reason
// reads "not JSON: line 1, column 9: ...". Refuses a key that
// appears twice in one object, strings that are not UTF-8 or hold a lone
// surrogate escape, and nesting deeper than kMaxDepth.
ZrStatus Parse(const std::string& text, Node* document);

}  // namespace zrjson

#endif  // ZRCOMM_SRC_DISCOVERY_VALUES_JSON_DOCUMENT_H
