#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/mtp/mtp_initiator.hpp"
#include "quorvex/mtp/mtp_lock.hpp"
#include "quorvex/mtp/storage_entry.hpp"
#include "quorvex/mtp/storage_kind.hpp"
#include "quorvex/usb/console_usb_ids.hpp"

namespace quorvex {

// One storage of the open device, bound to it for listing, creating, deleting, sending and reading.
struct MtpStorage {
  MtpStorageInfo info;
  MtpDevice* device = nullptr;  // owned by the connection

  [[nodiscard]] std::uint32_t id() const { return info.id; }
};

// One open connection to the console's MTP responder. It holds the process-wide mtp_lock
// until dropped; owned by the operation that opened it and never kept.
class MtpConnection {
 public:
  MtpConnection(MtpLockHold lock, std::unique_ptr<MtpDevice> device, std::vector<MtpStorageInfo> storages);
  MtpConnection(MtpConnection&&) noexcept = default;
  // Closes this connection's device before its lock goes.
  MtpConnection& operator=(MtpConnection&& other) noexcept;
  MtpConnection(const MtpConnection&) = delete;
  MtpConnection& operator=(const MtpConnection&) = delete;
  ~MtpConnection() = default;

  [[nodiscard]] MtpDevice& device() const { return *device_; }
  // In the order the responder listed its StorageIDs.
  [[nodiscard]] const std::vector<MtpStorage>& storages() const { return storages_; }

 private:
  // Released in reverse: the device, the storages, then the lock.
  MtpLockHold lock_;
  std::vector<MtpStorage> storages_;
  std::unique_ptr<MtpDevice> device_;
};

// What the probe shows of the connected responder.
struct MtpDeviceInfo {
  std::string serial;
  std::string model;
  std::string manufacturer;
  std::vector<StorageEntry> storages;
};

// Opens the console: the device with exactly this USB serial (blank: the first device of
// vendor 0x057E, else the first device), its MTP session and its storage list. Waits while
// another connection exists. Failures: DeviceRequired "no MTP responder found ({}); start
// DBI's MTP responder and connect USB", Message "MTP storages: {}".
[[nodiscard]] Result<MtpConnection> connect_mtp(std::string_view mtp_serial);
// For a job: its cancel flag also ends the wait for another connection, and a job cancelled
// by the time the connection is free ends with Cancelled before the console is opened.
[[nodiscard]] Result<MtpConnection> connect_mtp(std::string_view mtp_serial, const JobContext& job);

// The first storage of that kind, or DeviceRequired "the responder has no '{}' storage; check
// its MTP storage settings" with the kind's display name.
[[nodiscard]] Result<const MtpStorage*> storage_of_kind(const MtpConnection& connection, StorageKind kind);

// No MTP traffic.
[[nodiscard]] MtpDeviceInfo mtp_device_info(const MtpConnection& connection);

}  // namespace quorvex
