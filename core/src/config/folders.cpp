#include "quorvex/config/folders.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "quorvex/core/fd.hpp"
#include "quorvex/jobs/job.hpp"
#include "quorvex/files/create_folder_all.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace fs = std::filesystem;
namespace {

constexpr const char* app_name = "quorvex-switch";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> home_folder() {
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] != '\0')
    return fs::path(result->pw_dir);
  return std::nullopt;
}

fs::path temp_folder() { return fs::path(env("TMPDIR").value_or("/tmp")); }

Status fsync_path(const fs::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) return fail(CoreError::last_os_error());
  if (::fsync(fd.get()) != 0) return fail(CoreError::last_os_error());
  return {};
}

std::filesystem::path keep_unreadable_config(const fs::path& path, std::string_view bytes) {
  // The same bytes kept at an earlier start need no second copy.
  const std::string prefix = path.filename().string() + ".unreadable-";
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    std::ifstream kept(it->path(), std::ios::binary);
    std::ostringstream ss;
    ss << kept.rdbuf();
    if (kept && ss.str() == bytes) return it->path();
  }
  // Another file kept in the same second gets a numbered name; nothing is ever replaced.
  const std::string stamp = std::to_string(unix_now_secs());
  for (int n = 0; n < 100; ++n) {
    fs::path copy = path;
    copy += ".unreadable-" + stamp + (n == 0 ? "" : "-" + std::to_string(n));
    // It holds the same keys and passwords as the file itself: owner-only.
    UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd || ::fchmod(fd.get(), 0600) != 0 || !write_all(fd.get(), bytes)) return {};
    return copy;
  }
  return {};
}

// What a settings file that exists but cannot be read gives: the defaults, but the tool server off, as
// the file may well have turned it off.
Config unreadable_file_config() {
  Config config = config_defaults();
  config.mcp_enabled = false;
  return config;
}

void say_file_unreadable(const fs::path& path, std::string_view detail, std::string& lines) {
  lines += fmt::format("config at {} is corrupt ({}), using defaults; the tool server stays off\n", path_text(path),
                       detail);
}

}  // namespace

fs::path data_folder() {
  auto home = home_folder();
  if (!home) return temp_folder();
  auto xdg = env("XDG_DATA_HOME");
  fs::path base = (xdg && !xdg->empty() && (*xdg)[0] == '/') ? fs::path(*xdg) : *home / ".local/share";
  return base / app_name;
}

fs::path cache_folder() { return data_folder() / "cache"; }
fs::path config_file_path() { return data_folder() / "config.json"; }
fs::path jobs_file_path() { return data_folder() / "jobs.json"; }

fs::path download_folder(const Config& config) {
  if (!config.download_dir.empty()) return fs::path(config.download_dir);
  auto usable = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && text::is_valid_utf8(v) ? v : nullptr;
  };
  const char* home = usable("HOME");
  if (!home) home = usable("USERPROFILE");
  if (home && *home) return fs::path(home) / "Downloads" / app_name;
  return temp_folder() / app_name;
}

LoadedConfig load_config_reporting() {
  const fs::path path = config_file_path();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    // Only a file known to be missing gives the plain defaults: one that is there (or a folder that cannot
    // be searched, which may hold it) could have turned the server off.
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {config_defaults(), std::nullopt};
    const std::string detail = CoreError::io_errno(err).detail();
    std::string lines;
    say_file_unreadable(path, detail, lines);
    std::fputs(lines.c_str(), stderr);
    return {unreadable_file_config(), ConfigLoadReport{true, detail, {}, {}}};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  Result<ConfigReading> reading = fail(CoreError::io("stream did not contain valid UTF-8"));
  if (!in.good() && !in.eof())
    reading = fail(CoreError::io("the file could not be read"));
  else if (text::is_valid_utf8(text))
    reading = config_from_json_text_by_key(text);
  if (reading && reading->reset.empty()) return {std::move(reading->config), std::nullopt};

  // One typo must cost only what it touches, and the next save replaces the file: a copy of it
  // is kept beside it and the user is told where.
  ConfigLoadReport report;
  std::string lines;
  if (reading) {
    for (const auto& r : reading->reset) {
      // The switch that opens the tool server is read as off, not as its default.
      const char* taken = r.key == "mcp_enabled" ? "so the tool server stays off" : "using its default";
      lines += fmt::format("config at {}: {} could not be read ({}), {}\n", path_text(path), r.key, r.error, taken);
    }
    report.reset = std::move(reading->reset);
  } else {
    report.whole_file = true;
    report.error = reading.error().detail();
    say_file_unreadable(path, report.error, lines);
  }
  report.copy = keep_unreadable_config(path, text);
  if (!report.copy.empty()) lines += fmt::format("a copy of it is kept at {}\n", path_text(report.copy));
  std::fputs(lines.c_str(), stderr);
  return {reading ? std::move(reading->config) : unreadable_file_config(), std::move(report)};
}

Config load_config() { return load_config_reporting().config; }

Status save_config(const Config& config) {
  const fs::path path = config_file_path();
  if (path.has_parent_path()) {
    TRY(create_folder_all(path.parent_path()));
  }
  fs::path tmp = path;
  tmp.replace_extension("json.tmp");
  const std::string bytes = write_config_json_pretty(config);

  // The file holds API keys and FTP passwords: owner-only whatever the umask.
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return fail(CoreError::last_os_error());
  if (::fchmod(fd.get(), 0600) != 0) return fail(CoreError::last_os_error());
  TRY(write_all(fd.get(), bytes));
  // Flushed before the rename so a crash leaves the old file or the new one, never a torn one.
  if (::fsync(fd.get()) != 0) return fail(CoreError::last_os_error());
  fd.reset();
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(CoreError::last_os_error());
  if (path.has_parent_path()) TRY(fsync_path(path.parent_path(), O_RDONLY | O_DIRECTORY));
  return {};
}

Result<Host> active_ftp_host(const Config& config) {
  if (config.active_host) {
    for (const auto& host : config.hosts)
      if (host.id == *config.active_host) return copy_host(host);
  }
  return fail(CoreError::device_required("no FTP host is configured; add one on the Devices page"));
}

std::string lossy_utf8(std::string_view bytes) { return text::lossy_utf8_text(bytes); }

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

std::string join_remote_path(const fs::path& relative, std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string rel = path_text(relative);
  for (auto& c : rel)
    if (c == '\\') c = '/';
  std::string out(base);
  out += '/';
  out += rel;
  return out;
}

}  // namespace quorvex
