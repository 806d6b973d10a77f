#include "quorvex/mtp/mtp_connection.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quorvex/mtp/mtp_initiator_factory.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::chrono::milliseconds transfer_timeout{30'000};

}  // namespace

MtpConnection::MtpConnection(MtpLockHold lock, std::unique_ptr<MtpDevice> device,
                             std::vector<MtpStorageInfo> storages)
    : lock_(std::move(lock)), device_(std::move(device)) {
  storages_.reserve(storages.size());
  for (auto& info : storages) storages_.push_back(MtpStorage{std::move(info), device_.get()});
}

MtpConnection& MtpConnection::operator=(MtpConnection&& other) noexcept {
  if (this != &other) {
    device_.reset();
    storages_ = std::move(other.storages_);
    device_ = std::move(other.device_);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

namespace {

Result<MtpConnection> open_console(MtpLockHold hold, std::string_view mtp_serial) {
  // Every early return below drops the hold, so a failed connect leaves the lock free.
  const std::unique_ptr<MtpInitiator> initiator = make_mtp_initiator();

  const std::string serial(text::trim_unicode_whitespace(mtp_serial));
  MtpOpenTarget target = MtpOpenTarget::first();
  if (!serial.empty()) {
    target = MtpOpenTarget::with_serial(serial);
  } else if (auto devices = initiator->list_devices()) {
    // A failed listing is no error: it just finds no console.
    const auto console = std::ranges::find(*devices, console_usb_vendor_id, &MtpUsbDevice::vendor_id);
    if (console != devices->end()) target = MtpOpenTarget::at(console->location);
  }

  auto device = initiator->open(target, transfer_timeout);
  if (!device) {
    return fail(CoreError::device_required(fmt::format(
        "no MTP responder found ({}); start DBI's MTP responder and connect USB", device.error().text())));
  }
  auto storages = (*device)->read_storages();
  if (!storages) return fail(CoreError::message(fmt::format("MTP storages: {}", storages.error().text())));
  return MtpConnection(std::move(hold), std::move(*device), std::move(*storages));
}

}  // namespace

Result<MtpConnection> connect_mtp(std::string_view mtp_serial) {
  return open_console(mtp_lock().acquire(), mtp_serial);
}

Result<MtpConnection> connect_mtp(std::string_view mtp_serial, const JobContext& job) {
  auto hold = mtp_lock().acquire_unless(*job.cancel_flag());
  if (!hold) return fail(CoreError::cancelled(job_id(job)));
  TRY(check_cancelled(job));
  return open_console(std::move(*hold), mtp_serial);
}

Result<const MtpStorage*> storage_of_kind(const MtpConnection& connection, StorageKind kind) {
  for (const MtpStorage& storage : connection.storages()) {
    if (classify_storage(storage.info.description) == kind) return &storage;
  }
  return fail(CoreError::device_required(fmt::format(
      "the responder has no '{}' storage; check its MTP storage settings", storage_kind_display_name(kind))));
}

MtpDeviceInfo mtp_device_info(const MtpConnection& connection) {
  MtpDeviceIdentity identity = connection.device().identity();
  return MtpDeviceInfo{std::move(identity.serial), std::move(identity.model), std::move(identity.manufacturer),
                       summarize_storages(connection.storages())};
}

}  // namespace quorvex
