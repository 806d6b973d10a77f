#pragma once

// The kinds of job of the console and the packages: install, upload, console download, split, merge.

#include <cstdint>
#include <optional>
#include <string>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/install/install_package.hpp"
#include "quorvex/jobs/job_request.hpp"
#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

struct InstallJob {
  Config config;  // install_target already replaced by the via asked for
  std::string path;
  InstallTransports transports;
};

struct UploadJob {
  std::string mtp_serial;
  StorageKind storage = StorageKind::Sd;
  std::string dir;
  std::string local;
};

struct ConsoleDownloadJob {
  std::string local_dir;
  std::string mtp_serial;
  std::string path;
  StorageKind storage = StorageKind::Sd;
};

struct SplitJob {
  std::string path;
  std::uint64_t split_bytes = 0;
};

struct MergeJob {
  std::string base;
  std::string out;
};

[[nodiscard]] Status run_install_job(const InstallJob& carried, const JobContext& job);
[[nodiscard]] Status run_upload_job(const UploadJob& carried, const JobContext& job);
[[nodiscard]] Status run_console_download_job(const ConsoleDownloadJob& carried, const JobContext& job);
[[nodiscard]] Status run_split_job(const SplitJob& carried, const JobContext& job);
[[nodiscard]] Status run_merge_job(const MergeJob& carried, const JobContext& job);

// Each takes the settings copy of its command. via, when given, must be exactly "sd", "nand",
// "tinfoil" or "network" (else InvalidData "unknown target {}"); a storage selector must name a
// storage kind (else the error of parse_storage_kind).
[[nodiscard]] Result<JobRequest> prepare_install_job(Config settings, std::string path,
                                                     const std::optional<std::string>& via,
                                                     InstallTransports transports = {});
[[nodiscard]] Result<JobRequest> prepare_upload_job(const Config& settings, std::string local,
                                                    std::string_view storage, std::string dir);
[[nodiscard]] Result<JobRequest> prepare_console_download_job(const Config& settings, std::string_view storage,
                                                              std::string path, std::string local_dir);
[[nodiscard]] JobRequest prepare_split_job(const Config& settings, std::string path);
[[nodiscard]] JobRequest prepare_merge_job(std::string base, std::string out);

}  // namespace quorvex
