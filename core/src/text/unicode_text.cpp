#include "text/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

namespace quorvex::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The C.UTF-8 locale carries the Unicode case tables; without it only ASCII is lowered.
locale_t utf8_ctype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// One direction of case mapping: ASCII by arithmetic, the rest through the locale's table, and one
// code point whose mapping is a string of its own.
struct CaseMapping {
  char32_t special;
  std::string_view special_mapped;
  char32_t ascii_from;  // 'A' or 'a': first of the 26 letters mapped
  char32_t ascii_to;
  wint_t (*map)(wint_t, locale_t);
};

std::string map_case(std::string_view text, const CaseMapping& mapping) {
  const locale_t loc = utf8_ctype();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decode_utf8(text, pos);
    if (cp == mapping.special) {
      out += mapping.special_mapped;
      continue;
    }
    char32_t mapped = cp;
    if (cp >= mapping.ascii_from && cp < mapping.ascii_from + 26) {
      mapped = cp - mapping.ascii_from + mapping.ascii_to;
    } else if (cp >= 0x80 && loc != static_cast<locale_t>(nullptr)) {
      mapped = static_cast<char32_t>(mapping.map(static_cast<wint_t>(cp), loc));
    }
    append_utf8(mapped, out);
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t at = pos;
    // A decoded U+FFFD is an error unless the bytes spelled it.
    if (decode_utf8(bytes, pos) == replacement && bytes.substr(at, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

char32_t decode_utf8(std::string_view bytes, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range allowed for the second byte
  char32_t cp = 0;
  if (in(b0, 0xC2, 0xDF)) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return replacement;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[pos + i]);
    const bool ok = i == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
    if (!ok) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (i <= need) {
    pos += i;  // the maximal ill-formed subpart
    return replacement;
  }
  pos += need + 1;
  return cp;
}

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string lossy_utf8_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(bytes, pos);
    if (cp == replacement) {
      append_utf8(replacement, out);
    } else {
      out.append(bytes.substr(start, pos - start));
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const char32_t cp = decode_utf8(text, pos);
    if (!is_white_space(cp)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lowercase(std::string_view text) {
  // Capital I with dot is the one full mapping that is two code points.
  return map_case(text, {0x130, "i\xCC\x87", 'A', 'a', towlower_l});
}

std::string unicode_uppercase(std::string_view text) {
  // Sharp s has no single capital.
  return map_case(text, {0xDF, "SS", 'a', 'A', towupper_l});
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) units += decode_utf8(text, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = replacement;
    append_utf8(unit, out);
  }
  return out;
}

}  // namespace quorvex::text
