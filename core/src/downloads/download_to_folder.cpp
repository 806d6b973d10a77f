#include "quorvex/downloads/download_to_folder.hpp"

#include <system_error>

#include "quorvex/aria2/find_aria2c.hpp"
#include "quorvex/aria2/aria2c_output.hpp"
#include "quorvex/aria2/run_aria2c.hpp"
#include "quorvex/downloads/download_single_connection.hpp"
#include "quorvex/files/create_folder_all.hpp"

namespace quorvex {
namespace {

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// aria2c's own resume record beside the file.
std::filesystem::path control_file(const std::filesystem::path& destination) {
  std::filesystem::path control = destination;
  control += ".aria2";
  return control;
}

}  // namespace

std::string leaf_file_name(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  while (leaf.starts_with('.')) leaf.remove_prefix(1);
  return leaf.empty() ? std::string("download") : std::string(leaf);
}

Result<std::filesystem::path> download_to_folder(const std::string& url, const std::filesystem::path& folder,
                                                 std::string_view name, const Config& config, const JobContext& ctx) {
  TRY(create_folder_all(folder));
  const std::string file_name = leaf_file_name(name);
  const std::filesystem::path destination = folder / file_name;

  auto program = find_aria2c(config.aria2_path);
  if (!program) {
    set_job_message(ctx, "downloading (single connection; install aria2c for speed)");
    return download_single_connection(url, destination, ctx);
  }

  set_job_message(ctx, "downloading (aria2c, 16 connections)");
  auto end = run_aria2c(*program, aria2c_arguments(folder, file_name, url), ctx);
  if (!end) {
    if (end.error().is_cancelled()) {
      remove_quietly(destination);
      remove_quietly(control_file(destination));
    }
    return fail(std::move(end).error());
  }
  if (end->success) {
    std::error_code ec;
    auto size = std::filesystem::file_size(destination, ec);
    if (ec) size = 0;
    report_progress(ctx, size, size);
    return destination;
  }
  if (aria2c_tail_names_ranges(end->tail)) {
    auto fetched = TRY(download_single_connection(url, destination, ctx));
    // The whole file is in place; aria2c's resume record of it would only mislead a later run.
    remove_quietly(control_file(destination));
    return fetched;
  }
  return fail(CoreError::message("aria2c exited badly: " + end->tail));
}

}  // namespace quorvex
