#include "quorvex/catalog/install_homebrew.hpp"

#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/downloads/download_to_folder.hpp"
#include "quorvex/ftp/ftp_upload.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_upload.hpp"

namespace quorvex {

Result<std::filesystem::path> install_homebrew(const Config& config, std::string_view id, const JobContext& ctx) {
  const auto catalog = load_homebrew_catalog(false);
  const CatalogEntry* entry = nullptr;
  for (const auto& e : catalog)
    if (e.id == id) entry = &e;
  if (!entry) return fail(CoreError::not_found("unknown homebrew '" + std::string(id) + "'"));
  if (!entry->nro_url) return fail(CoreError::message(entry->name + " has no NRO asset in its latest release"));

  const std::string& url = *entry->nro_url;
  auto slash = url.rfind('/');
  const std::string file_name = slash == std::string::npos ? url : url.substr(slash + 1);
  auto path = TRY(download_to_folder(url, download_folder(config), file_name, config, ctx));
  TRY(send_nro(config, path, ctx));
  return path;
}

Result<std::string> send_nro(const Config& config, const std::filesystem::path& path, const JobContext& ctx) {
  auto connection = connect_mtp(config.mtp_serial);
  if (connection) {
    TRY(mtp_upload(*connection, StorageKind::Sd, "/switch", path, ctx));
    return std::string("/switch");
  }
  auto host = active_ftp_host(config);
  if (!host) return fail(std::move(connection).error());
  return ftp_upload(*host, path, "/switch", 0, ctx);
}

}  // namespace quorvex
