#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// "{base}/switch/repo/COV/{ID}.JPG" with the base trimmed of blanks and trailing "/" and the id upper-cased;
// none for an empty base or an id that is not 16 bytes long.
[[nodiscard]] std::optional<std::string> cover_url(std::string_view covers_base, std::string_view title_id);

}  // namespace quorvex
