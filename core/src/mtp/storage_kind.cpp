#include "quorvex/mtp/storage_kind.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::array<std::pair<std::string_view, StorageKind>, 12> accepted_names{{
    {"sd", StorageKind::Sd},
    {"nand", StorageKind::NandUser},
    {"nand_user", StorageKind::NandUser},
    {"nand_system", StorageKind::NandSystem},
    {"install", StorageKind::SdInstall},
    {"sd_install", StorageKind::SdInstall},
    {"nand_install", StorageKind::NandInstall},
    {"games", StorageKind::Installed},
    {"installed", StorageKind::Installed},
    {"saves", StorageKind::Saves},
    {"album", StorageKind::Album},
    {"gamecard", StorageKind::Gamecard},
}};

}  // namespace

std::string_view storage_kind_json_name(StorageKind kind) {
  switch (kind) {
    case StorageKind::Sd: return "sd";
    case StorageKind::NandUser: return "nand_user";
    case StorageKind::NandSystem: return "nand_system";
    case StorageKind::SdInstall: return "sd_install";
    case StorageKind::NandInstall: return "nand_install";
    case StorageKind::Installed: return "installed";
    case StorageKind::Saves: return "saves";
    case StorageKind::Album: return "album";
    case StorageKind::Gamecard: return "gamecard";
    case StorageKind::Other: return "other";
  }
  return "other";
}

std::string_view storage_kind_display_name(StorageKind kind) {
  switch (kind) {
    case StorageKind::Sd: return "SD card";
    case StorageKind::NandUser: return "NAND USER";
    case StorageKind::NandSystem: return "NAND SYSTEM";
    case StorageKind::SdInstall: return "SD install";
    case StorageKind::NandInstall: return "NAND install";
    case StorageKind::Installed: return "Installed games";
    case StorageKind::Saves: return "Saves";
    case StorageKind::Album: return "Album";
    case StorageKind::Gamecard: return "Gamecard";
    case StorageKind::Other: return "Other";
  }
  return "Other";
}

StorageKind classify_storage(std::string_view description) {
  const std::string d = text::ascii_lowercase(description);
  const auto has = [&](std::string_view part) { return d.find(part) != std::string::npos; };
  // Order matters: "Installed games" before "install", "NAND install" before "nand",
  // "NAND System" before "nand", "Games on SD" before "sd".
  if (has("installed") || has("games")) return StorageKind::Installed;
  if (has("install")) return has("nand") ? StorageKind::NandInstall : StorageKind::SdInstall;
  if (has("save")) return StorageKind::Saves;
  if (has("album") || has("photo")) return StorageKind::Album;
  if (has("gamecard") || has("game card")) return StorageKind::Gamecard;
  if (has("nand system")) return StorageKind::NandSystem;
  if (has("nand")) return StorageKind::NandUser;
  if (has("sd") || has("card")) return StorageKind::Sd;
  return StorageKind::Other;
}

Result<StorageKind> parse_storage_kind(std::string_view text) {
  const std::string wanted = text::ascii_lowercase(text::trim_unicode_whitespace(text));
  for (const auto& [name, kind] : accepted_names) {
    if (name == wanted) return kind;
  }
  return fail(CoreError::invalid_data(fmt::format("unknown storage '{}'", wanted)));
}

}  // namespace quorvex
