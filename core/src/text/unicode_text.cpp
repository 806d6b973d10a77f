#include "quorvex/text/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace quorvex::text {
namespace {

constexpr char32_t replacement_char = 0xFFFD;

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

// Length of the valid sequence starting at i, or 0 with `bad` set to the bytes of the invalid prefix.
std::size_t valid_sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x80) return 1;
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      bad = j - i;
      return 0;
    }
    const auto c = static_cast<std::uint8_t>(s[j]);
    const std::uint8_t first_lo = k == 0 ? lo : 0x80, first_hi = k == 0 ? hi : 0xBF;
    if (c < first_lo || c > first_hi) {
      bad = j - i;
      return 0;
    }
  }
  return need + 1;
}

// Decodes text already known to be valid UTF-8.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (len == 1) return b;
  char32_t cp = b & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  return cp;
}

template <class F>
void for_each_code_point(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t len = valid_sequence_at(s, i, bad);
    if (len == 0) {
      f(replacement_char, i, bad, false);
      i += bad;
    } else {
      f(decode_at(s, i, len), i, len, true);
      i += len;
    }
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The case tables of glibc's built-in C.UTF-8 locale, whatever the process locale is.
locale_t unicode_ctype() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  bool any = false;
  for_each_code_point(text, [&](char32_t cp, std::size_t at, std::size_t len, bool) {
    if (is_white_space(cp)) return;
    if (!any) begin = at;
    any = true;
    end = at + len;
  });
  return any ? text.substr(begin, end - begin) : text.substr(text.size());
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string unicode_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t loc = unicode_ctype();
  for_each_code_point(text, [&](char32_t cp, std::size_t, std::size_t, bool) {
    if (cp == 0x130) {  // the one code point whose lowercase is two
      out += 'i';
      append_utf8(0x307, out);
      return;
    }
    append_utf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)), out);
  });
  return out;
}

std::string unicode_uppercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t loc = unicode_ctype();
  for_each_code_point(text, [&](char32_t cp, std::size_t, std::size_t, bool) {
    if (cp == 0xDF) {  // sharp s has no single capital
      out += "SS";
      return;
    }
    append_utf8(static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)), out);
  });
  return out;
}

}  // namespace quorvex::text
