#include "quorvex/jobs/job_kinds.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "quorvex/files/create_folder_all.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_download.hpp"
#include "quorvex/mtp/mtp_upload.hpp"
#include "quorvex/packages/merge_split_parts.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/split_package.hpp"

namespace quorvex {
namespace {

// Exact names only: the router's aliases and case folding are for the assistant's tool.
Result<InstallTarget> exact_install_target(const std::string& via) {
  if (via == "sd") return InstallTarget::Sd;
  if (via == "nand") return InstallTarget::Nand;
  if (via == "tinfoil") return InstallTarget::Tinfoil;
  if (via == "network") return InstallTarget::Network;
  return fail(CoreError::invalid_data(fmt::format("unknown target {}", via)));
}

}  // namespace

Status run_install_job(const InstallJob& carried, const JobContext& job) {
  TRY(install_package(carried.config, carried.path, job, carried.transports));
  return {};
}

Status run_upload_job(const UploadJob& carried, const JobContext& job) {
  MtpConnection connection = TRY(connect_mtp(carried.mtp_serial, job));
  TRY(mtp_upload_tree(connection, carried.storage, carried.dir, carried.local, job));
  return {};
}

Status run_console_download_job(const ConsoleDownloadJob& carried, const JobContext& job) {
  // The folder comes first, before the console is asked for anything.
  TRY(create_folder_all(carried.local_dir));
  MtpConnection connection = TRY(connect_mtp(carried.mtp_serial, job));
  const auto dest = std::filesystem::path(carried.local_dir) / after_last_slash_label(carried.path);
  TRY(mtp_download(connection, carried.storage, carried.path, dest, job));
  return {};
}

Status run_split_job(const SplitJob& carried, const JobContext& job) {
  TRY(split_package(carried.path, carried.split_bytes, job));
  return {};
}

Status run_merge_job(const MergeJob& carried, const JobContext& job) {
  // The parts that exist now, when the job runs, not when it was asked for.
  TRY(merge_split_parts(find_split_parts(carried.base), carried.out, job));
  return {};
}

Result<JobRequest> prepare_install_job(Config settings, std::string path, const std::optional<std::string>& via,
                                       InstallTransports transports) {
  if (via) settings.install_target = TRY(exact_install_target(*via));
  std::string label = file_name_label(path);
  return job_request("install", std::move(label), InstallJob{std::move(settings), std::move(path), transports},
                     &run_install_job);
}

Result<JobRequest> prepare_upload_job(const Config& settings, std::string local, std::string_view storage,
                                      std::string dir) {
  const StorageKind kind = TRY(parse_storage_kind(storage));
  std::string label = file_name_label(local);
  return job_request("upload", std::move(label), UploadJob{settings.mtp_serial, kind, std::move(dir), std::move(local)},
                     &run_upload_job);
}

Result<JobRequest> prepare_console_download_job(const Config& settings, std::string_view storage, std::string path,
                                                std::string local_dir) {
  const StorageKind kind = TRY(parse_storage_kind(storage));
  std::string label = after_last_slash_label(path);
  return job_request("download", std::move(label),
                     ConsoleDownloadJob{std::move(local_dir), settings.mtp_serial, std::move(path), kind},
                     &run_console_download_job);
}

JobRequest prepare_split_job(const Config& settings, std::string path) {
  std::string label = after_last_slash_label(path);
  return job_request("split", std::move(label), SplitJob{std::move(path), settings.split_bytes}, &run_split_job);
}

JobRequest prepare_merge_job(std::string base, std::string out) {
  std::string label = after_last_slash_label(base);
  return job_request("merge", std::move(label), MergeJob{std::move(base), std::move(out)}, &run_merge_job);
}

}  // namespace quorvex
