#pragma once

#include <cstdint>
#include <string_view>

#include "quorvex/core/error.hpp"

namespace quorvex {

// What a console storage is for, guessed from the responder's description of it.
enum class StorageKind : std::uint8_t {
  Sd = 0,
  NandUser = 1,
  NandSystem = 2,
  SdInstall = 3,
  NandInstall = 4,
  Installed = 5,
  Saves = 6,
  Album = 7,
  Gamecard = 8,
  Other = 9,
};

// "sd", "nand_user", ... as the kind travels in JSON.
[[nodiscard]] std::string_view storage_kind_json_name(StorageKind kind);
// "SD card", "NAND USER", ... as messages name the kind.
[[nodiscard]] std::string_view storage_kind_display_name(StorageKind kind);

// Never fails; descriptions that match nothing are Other.
[[nodiscard]] StorageKind classify_storage(std::string_view description);

// The storage selector of commands and tools ("sd", "nand", "install", "games", ...).
// Other cannot be named. Failure: InvalidData "unknown storage '{}'".
[[nodiscard]] Result<StorageKind> parse_storage_kind(std::string_view text);

}  // namespace quorvex
