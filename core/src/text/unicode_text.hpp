#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the console link and the local-file code.
namespace quorvex::text {

// Decodes one code point at pos and advances pos. A malformed sequence yields U+FFFD and
// consumes its maximal ill-formed subpart, as Unicode's recommended substitution does.
[[nodiscard]] char32_t decode_utf8(std::string_view bytes, std::size_t& pos);
void append_utf8(char32_t cp, std::string& out);

// True when the bytes are well-formed UTF-8 throughout.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Bytes as text: every ill-formed subpart becomes U+FFFD.
[[nodiscard]] std::string lossy_utf8_text(std::string_view bytes);

// Strips Unicode white space (White_Space property) from both ends.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

// A to Z become a to z; every other byte stays.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

// Full Unicode lowercase mapping of every code point.
[[nodiscard]] std::string unicode_lowercase(std::string_view text);

// Full Unicode uppercase mapping of every code point.
[[nodiscard]] std::string unicode_uppercase(std::string_view text);

// Length in UTF-16 code units (a code point outside the basic plane counts two).
[[nodiscard]] std::size_t utf16_length(std::string_view text);

// UTF-16LE bytes (as a USB string descriptor holds them) to UTF-8.
[[nodiscard]] std::string utf16le_to_utf8(std::string_view bytes);

}  // namespace quorvex::text
