#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/catalog/catalog_entry.hpp"
#include "quorvex/doctor/doctor.hpp"
#include "quorvex/files/file_entry.hpp"
#include "quorvex/gameindex/game_hit.hpp"
#include "quorvex/install/send_result.hpp"
#include "quorvex/library/library_entry.hpp"
#include "quorvex/mtp/storage_entry.hpp"
#include "quorvex/probe/probe_report.hpp"

namespace quorvex {

// Tool results as free JSON values: their members come out in sorted order, every field written, absent
// optional fields as null.
[[nodiscard]] nlohmann::json probe_report_to_value(const ProbeReport& report);
[[nodiscard]] nlohmann::json doctor_checks_to_value(const std::vector<DoctorCheck>& checks);
[[nodiscard]] nlohmann::json storage_entries_to_value(const std::vector<StorageEntry>& entries);
[[nodiscard]] nlohmann::json file_entries_to_value(const std::vector<FileEntry>& entries);
[[nodiscard]] nlohmann::json library_entries_to_value(const std::vector<LibraryEntry>& entries);
[[nodiscard]] nlohmann::json send_result_to_value(const SendResult& result);
[[nodiscard]] nlohmann::json catalog_entries_to_value(const std::vector<CatalogEntry>& entries);
// "links" is left out of a hit without links; a rating that is not a finite number is null.
[[nodiscard]] nlohmann::json game_hits_to_value(const std::vector<GameHit>& hits);

}  // namespace quorvex
