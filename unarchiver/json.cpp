/*
 * Parses a JSON text by recursive descent into a tree of JsonValue. ParseJson starts Value at
 * depth 0; Value looks at the next character and hands over to Object, Array, String, Word or
 * Number, and the first two call Value again for their contents. They all share one cursor, pos_,
 * which moves forward over the text, and a false return from any of them ends the whole parse. The
 * text must outlive the parser, which holds only a view of it.
 */
#include "unarchiver/json.h"

#include <cstdlib>

namespace diz::unarc {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool Value(JsonValue* v, int depth) {
    // Bounds the recursion, so deeply nested input is refused instead of using up the stack. The
    // outermost value has depth 0, and one at depth 65 fails.
    if (depth > 64) return false;
    Skip();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v->type = JsonValue::Type::kString;
      return String(&v->text);
    }
    if (Word("true")) return v->type = JsonValue::Type::kBool, v->boolean = true, true;
    if (Word("false")) return v->type = JsonValue::Type::kBool, true;
    if (Word("null")) return v->type = JsonValue::Type::kNull, true;
    // Whatever matched nothing above lands here; a character that cannot be part of a number fails
    // with nothing consumed.
    return Number(v);
  }

  bool AtEnd() {
    Skip();
    return pos_ == s_.size();
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' ||
                                s_[pos_] == '\t'))
      ++pos_;
  }
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Number(JsonValue* v) {
    std::size_t start = pos_;
    while (pos_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[pos_]) !=
                                   std::string_view::npos)
      ++pos_;
    if (pos_ == start) return false;
    // strtod needs a terminated string, which a view does not give, hence the copy. It must also
    // use up the whole run: "1.5e3" gives 1500, while "1-2" stops after the 1 and is refused.
    std::string digits(s_.substr(start, pos_ - start));
    char* end = nullptr;
    v->type = JsonValue::Type::kNumber;
    v->number = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size();
  }
  static void PutUtf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool Hex4(unsigned* cp) {
    if (pos_ + 4 > s_.size()) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      // Each digit shifts the earlier ones up by four bits: "00e9" ends as 0xE9.
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return false;
    }
    *cp = v;
    return true;
  }
  bool String(std::string* out) {
    ++pos_;  // opening quote
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': *out += e; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned cp;
          if (!Hex4(&cp)) return false;
          // Characters above U+FFFF are written as two escapes, a high and a low surrogate, which
          // together make one code point.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned low;
            if (!Hex4(&low)) return false;
            // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600, which PutUtf8 writes as four bytes.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Array(JsonValue* v, int depth) {
    v->type = JsonValue::Type::kArray;
    ++pos_;
    Skip();
    // An empty array is accepted only here, before the first item. After a comma Value must find
    // an item, so "[1,]" fails.
    if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
    for (;;) {
      // The item is parsed in place, inside the array, so nothing is copied afterwards.
      v->items.emplace_back();
      if (!Value(&v->items.back(), depth + 1)) return false;
      Skip();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ']') return ++pos_, true;
      if (s_[pos_++] != ',') return false;
    }
  }
  bool Object(JsonValue* v, int depth) {
    v->type = JsonValue::Type::kObject;
    ++pos_;
    Skip();
    if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Skip();
      std::string key;
      // String skips the opening quote without checking it, so the quote must be tested first.
      if (pos_ >= s_.size() || s_[pos_] != '"' || !String(&key)) return false;
      Skip();
      if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
      if (!Value(&v->members[key], depth + 1)) return false;
      Skip();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '}') return ++pos_, true;
      if (s_[pos_++] != ',') return false;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

// The pointer leads into this value's own map and is good only as long as the value lives.
const JsonValue* JsonValue::Find(const std::string& name) const {
  auto it = members.find(name);
  return it == members.end() ? nullptr : &it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
  Parser parser(text);
  JsonValue v;
  // Only white space may follow the value: "{} x" parses an object and is still refused.
  if (!parser.Value(&v, 0) || !parser.AtEnd()) return std::nullopt;
  return v;
}

}  // namespace diz::unarc
