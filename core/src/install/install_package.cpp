#include "quorvex/install/install_package.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "files/path_text.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_upload.hpp"
#include "quorvex/mtp/storage_kind.hpp"
#include "quorvex/packages/package_info.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/tinfoil/usb_install.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

Result<std::uint64_t> size_after_transfer(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return fail(CoreError::io_errno(ec.value()));
  return size;
}

Result<SendResult> install_into_storage(const Config& config, const fs::path& path, StorageKind kind,
                                        const JobContext& job) {
  MtpConnection connection = TRY(connect_mtp(config.mtp_serial, job));
  const auto& storages = connection.storages();
  bool present = std::ranges::any_of(
      storages, [&](const MtpStorage& storage) { return classify_storage(storage.info.description) == kind; });
  std::string name(storage_kind_display_name(kind));
  if (!present)
    return fail(CoreError::device_required(
        fmt::format("the responder has no '{}' storage; use Tinfoil or network install instead", name)));
  std::uint64_t bytes = TRY(mtp_upload(connection, kind, "/", path, job));
  return SendResult{"mtp", name, bytes};
}

}  // namespace

fs::path install_file_name(const fs::path& path) {
  auto name = files::last_name_text(path);
  if (!name || !split_part_index(*name)) return path;
  // The folder the part sits in, with any trailing "/" or "." of the path set aside.
  fs::path part = path;
  while (part.has_relative_path() && (part.filename().empty() || part.filename() == ".")) part = part.parent_path();
  return part.parent_path() / split_base_name(*name);
}

Result<SendResult> install_package(const Config& config, const fs::path& path, const JobContext& job,
                                   const InstallTransports& transports) {
  const fs::path package = install_file_name(path);
  PackageInfo info = TRY(inspect_package(package.native()));
  if (info.format == PackageFormat::Nro) {
    MtpConnection connection = TRY(connect_mtp(config.mtp_serial, job));
    std::uint64_t bytes = TRY(mtp_upload(connection, StorageKind::Sd, "/switch", package, job));
    return SendResult{"mtp", "/switch", bytes};
  }
  switch (config.install_target) {
    case InstallTarget::Sd: return install_into_storage(config, package, StorageKind::SdInstall, job);
    case InstallTarget::Nand: return install_into_storage(config, package, StorageKind::NandInstall, job);
    case InstallTarget::Tinfoil: {
      if (transports.usb_bus)
        TRY(install_from_usb(*transports.usb_bus, {package}, job));
      else
        TRY(install_from_usb({package}, job));
      std::uint64_t size = TRY(size_after_transfer(package));
      return SendResult{"tinfoil", "USB install", size};
    }
    case InstallTarget::Network: {
      Host host = TRY(active_ftp_host(config));
      TRY(install_over_lan({package}, host.addr, transports.lan_port, job, transports.lan));
      std::uint64_t size = TRY(size_after_transfer(package));
      return SendResult{"network", fmt::format("{}:{}", host.addr, transports.lan_port), size};
    }
  }
  return fail(CoreError::invalid_data("unknown install target"));
}

Result<SendResult> install_package(const Config& config, const fs::path& path, const JobContext& job) {
  return install_package(config, path, job, InstallTransports{});
}

Result<InstallTarget> parse_install_target(std::string_view text) {
  const std::string name = text::ascii_lowercase(text::trim_unicode_whitespace(text));
  if (name == "sd") return InstallTarget::Sd;
  if (name == "nand") return InstallTarget::Nand;
  if (name == "usb" || name == "tinfoil") return InstallTarget::Tinfoil;
  if (name == "lan" || name == "network") return InstallTarget::Network;
  return fail(CoreError::invalid_data(fmt::format("unknown install target '{}'", name)));
}

}  // namespace quorvex
