// A recursive-descent reader of JSON text, bounded in depth.
#include "json_document.h"

#include <limits>

#include "zrcomm/hex.h"

namespace zrjson {

namespace {

// Walks the text once with the cursor at_. Each grammar method expects the cursor on its first
// character and leaves it just past what it read. On a fault, Fail stores error_ and returns
// false, and the callers pass that false straight up to Document, which returns the stored error.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  ZrStatus Document(Node* node) {
    SkipSpace();
    if (!Value(node, 0)) return error_;
    SkipSpace();
    if (at_ < text_.size()) {
      Fail("unexpected text after the JSON value");
      return error_;
    }
    return ZrStatus::Ok();
  }

 private:
  // The position comes from at_, so the cursor must stand on the fault before the call. Lines and
  // columns start at 1, and columns count bytes, not characters. For {"a" 1} the cursor is at
  // index 5, which is reported as column 6.
  bool Fail(const std::string& what) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    error_ = ZrStatus::Error(ZrErrc::kInvalidArgument, "not JSON: line " + std::to_string(line) +
                                                           ", column " + std::to_string(column) +
                                                           ": " + what);
    return false;
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  // The '\0' at the end matches no token, so callers can compare without a bounds check. AtEnd
  // tells the end apart from a zero byte in the text.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  void SkipSpace() {
    while (!AtEnd() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Does not look at what follows the word: "nullx" passes here, and the caller then refuses the x
  // where it expects a comma, a bracket or the end.
  bool Word(const char* word, size_t length) {
    if (text_.compare(at_, length, word) != 0) return Fail("expected a JSON value");
    at_ += length;
    return true;
  }

  // The depth counts the containers around this value. Document starts at 0 and each object or
  // array adds one, so 64 nested arrays are accepted and the 65th is refused; scalars add nothing.
  bool Value(Node* node, int depth) {
    switch (Peek()) {
      case '{':
        return Object(node, depth + 1);
      case '[':
        return Array(node, depth + 1);
      case '"':
        node->type = Node::Type::kString;
        return String(&node->string);
      case 't':
        node->type = Node::Type::kBool;
        node->boolean = true;
        return Word("true", 4);
      case 'f':
        // The boolean is not assigned because a fresh node already holds false.
        node->type = Node::Type::kBool;
        return Word("false", 5);
      case 'n':
        node->type = Node::Type::kNull;
        return Word("null", 4);
      default:
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Number(node);
        return Fail(AtEnd() ? "the text ends where a JSON value should be"
                            : "expected a JSON value");
    }
  }

  bool Object(Node* node, int depth) {
    if (depth > kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth));
    node->type = Node::Type::kObject;
    ++at_;
    SkipSpace();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    while (true) {
      SkipSpace();
      if (Peek() != '"') return Fail("expected a key in quotes");
      // Kept so that a repeated key is reported at its opening quote rather than after it.
      const size_t keyAt = at_;
      std::string key;
      if (!String(&key)) return false;
      if (node->Find(key) != nullptr) {
        at_ = keyAt;
        return Fail("the key \"" + key + "\" appears twice");
      }
      SkipSpace();
      if (Peek() != ':') return Fail("expected ':' after the key \"" + key + "\"");
      ++at_;
      SkipSpace();
      // The member is added first and its value parsed in place. The pointer to back() stays valid
      // because nested calls grow the vectors of that child, not this one. The key is moved from
      // here, so the messages that quote it must come earlier.
      node->members.emplace_back(std::move(key), Node{});
      if (!Value(&node->members.back().second, depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        // The next round insists on a quote, so a trailing comma as in {"a":1,} is refused.
        ++at_;
        continue;
      }
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      return Fail("expected ',' or '}' in an object");
    }
  }

  bool Array(Node* node, int depth) {
    if (depth > kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth));
    node->type = Node::Type::kArray;
    ++at_;
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    while (true) {
      SkipSpace();
      // Parsed in place, as with object members. After a comma a value must follow, so [1,] fails
      // inside Value.
      node->items.emplace_back();
      if (!Value(&node->items.back(), depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      return Fail("expected ',' or ']' in an array");
    }
  }

  bool Number(Node* node) {
    const size_t start = at_;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++at_;
    }
    // A leading zero ends the integer part. For "01" this reads 0 and leaves the 1 for the caller
    // to refuse.
    if (Peek() == '0') {
      ++at_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    } else {
      return Fail("expected a digit");
    }
    bool fraction = false;
    if (Peek() == '.') {
      fraction = true;
      ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("expected a digit after '.'");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      fraction = true;
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("expected a digit in the exponent");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    // The form decides, not the value: 1.0 and 1e3 are fractions too. Their numeric value is not
    // kept, just the type.
    if (fraction) {
      node->type = Node::Type::kFraction;
      return true;
    }
    node->type = Node::Type::kInteger;
    // Accumulated as a negative number, whose range reaches the lowest value.
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (size_t i = start + (negative ? 1 : 0); i < at_; ++i) {
      const int digit = text_[i] - '0';
      // Tests whether value * 10 - digit would pass the lowest value, without overflowing. At
      // value -922337203685477580, digit 8 gives a limit of -922337203685477580, so the step goes
      // ahead and lands exactly on the lowest. Digit 9 gives a limit of -922337203685477579, so
      // the number is clamped.
      if (value < (kLowest + digit) / 10) {
        clamped = true;
        break;
      }
      value = value * 10 - digit;
    }
    if (clamped) {
      node->integer = negative ? kLowest : std::numeric_limits<int64_t>::max();
    } else if (negative) {
      node->integer = value;
    } else {
      // 9223372036854775808 accumulates to the lowest value without clamping, yet its negation
      // does not fit in 64 bits, so it becomes the highest value.
      node->integer = value == kLowest ? std::numeric_limits<int64_t>::max() : -value;
    }
    return true;
  }

  // On failure the cursor stays on the character that is no hex digit, which is the position
  // reported.
  bool FourHex(uint32_t* code) {
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = ZrHexDigit(Peek());
      if (digit < 0) return Fail("expected four hex digits after \\u");
      *code = *code << 4 | static_cast<uint32_t>(digit);
      ++at_;
    }
    return true;
  }

  // Expects a code point of at most 0x10FFFF that is no surrogate; Escape ensures both. For
  // example, 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  static void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | code >> 6);
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | code >> 12);
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | code >> 18);
      *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Entered with the cursor just past the backslash.
  bool Escape(std::string* out) {
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        *out += c;
        return true;
      case 'b':
        *out += '\b';
        return true;
      case 'f':
        *out += '\f';
        return true;
      case 'n':
        *out += '\n';
        return true;
      case 'r':
        *out += '\r';
        return true;
      case 't':
        *out += '\t';
        return true;
      case 'u': {
        uint32_t code = 0;
        if (!FourHex(&code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) {
          // Six characters, the backslash, the u and four digits, have been read; stepping back
          // reports the start of the escape.
          at_ -= 6;
          return Fail("a low surrogate \\u escape without a high one before it");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (text_.compare(at_, 2, "\\u") != 0) {
            at_ -= 6;
            return Fail("a high surrogate \\u escape without a low one after it");
          }
          at_ += 2;
          uint32_t low = 0;
          if (!FourHex(&low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            // Both escapes have been read, twelve characters, so this returns to the first one.
            at_ -= 12;
            return Fail("a high surrogate \\u escape without a low one after it");
          }
          // Each surrogate supplies ten bits. For D83D DE00, 0x3D << 10 is 0xF400 and the low part
          // is 0x200, which gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
      }
      default:
        // Undoes the advance made above, so that AtEnd answers for the character after the
        // backslash and the reported column points at it.
        --at_;
        return Fail(AtEnd() ? "the text ends inside a string" : "not a JSON escape");
    }
  }

  // Length of the well-formed UTF-8 sequence at the cursor, or 0.
  size_t Utf8Length() const {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    size_t n = 0;
    uint32_t lowest = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 would pass 0x10FFFF, so
    // neither range is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
      n = 2;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 3;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 4;
      lowest = 0x10000;
    } else {
      return 0;
    }
    if (at_ + n > text_.size()) return 0;
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    uint32_t code = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(text_[at_ + k]);
      if ((next & 0xC0) != 0x80) return 0;
      code = code << 6 | (next & 0x3F);
    }
    // Catches what the lead byte alone cannot show. E0 80 80 decodes to 0, below 0x800, and is
    // therefore overlong; ED A0 80 decodes to the surrogate 0xD800.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
  }

  // Appends the decoded text to out without clearing it, so out must start empty. Serves both keys
  // and string values.
  bool String(std::string* out) {
    ++at_;  // the opening quote
    while (true) {
      if (AtEnd()) return Fail("the text ends inside a string");
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!Escape(out)) return false;
      } else if (c < 0x20) {
        return Fail("a control character inside a string (write it as a \\u escape)");
      } else if (c < 0x80) {
        *out += static_cast<char>(c);
        ++at_;
      } else {
        const size_t n = Utf8Length();
        if (n == 0) return Fail("a byte that is not UTF-8 inside a string");
        out->append(text_, at_, n);
        at_ += n;
      }
    }
  }

  // Held by reference, so the text must outlive the Reader.
  const std::string& text_;
  size_t at_ = 0;
  ZrStatus error_;
};

}  // namespace

// A linear search. A node that is not an object has no members and gives null. The pointer lasts
// until members is changed.
const Node* Node::Find(const std::string& key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

const char* TypeName(Node::Type type) {
  switch (type) {
    case Node::Type::kNull:
      return "null";
    case Node::Type::kBool:
      return "a boolean";
    case Node::Type::kInteger:
      return "an integer";
    case Node::Type::kFraction:
      return "a fraction";
    case Node::Type::kString:
      return "a string";
    case Node::Type::kArray:
      return "an array";
    case Node::Type::kObject:
      return "an object";
  }
  return "a value";
}

// The document is reset first because Value leaves some fields at their defaults. After a failure
// it may hold the part of the tree read so far, so callers must check the status before using it.
ZrStatus Parse(const std::string& text, Node* document) {
  *document = Node{};
  return Reader(text).Document(document);
}

}  // namespace zrjson
