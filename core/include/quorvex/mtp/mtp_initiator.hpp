#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/mtp/mtp_error.hpp"

// The narrow MTP initiator the console link is written against. One real implementation
// (libmtp, make_libmtp_initiator) and an in-memory responder for tests (quorvex_testing).
namespace quorvex {

inline constexpr std::uint16_t mtp_format_undefined = 0x3000;
inline constexpr std::uint16_t mtp_format_association = 0x3001;  // a folder
inline constexpr std::size_t mtp_name_max_utf16 = 254;

// Where a device sits on the USB bus.
struct UsbLocation {
  std::uint32_t bus = 0;
  std::uint8_t address = 0;

  bool operator==(const UsbLocation&) const = default;
};

// One USB device as the initiator enumerates it.
struct MtpUsbDevice {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  UsbLocation location;
  std::string manufacturer;
  std::string product;
  std::string serial;  // the USB serial-number string; empty when it cannot be read
};

// Which device to open.
struct MtpOpenTarget {
  enum class By : std::uint8_t { Serial, Location, First };

  static MtpOpenTarget with_serial(std::string serial) { return {By::Serial, std::move(serial), {}}; }
  static MtpOpenTarget at(UsbLocation location) { return {By::Location, {}, location}; }
  static MtpOpenTarget first() { return {By::First, {}, {}}; }

  By by = By::First;
  std::string serial;  // byte for byte, case-sensitive
  UsbLocation location;
};

// Texts of the responder's DeviceInfo dataset, kept from the session's opening.
struct MtpDeviceIdentity {
  std::string manufacturer;
  std::string model;
  std::string serial;
};

// One storage's StorageInfo dataset.
struct MtpStorageInfo {
  std::uint32_t id = 0;
  std::string description;
  std::string volume_identifier;
  std::uint64_t max_capacity = 0;
  std::uint64_t free_bytes = 0;
  std::uint64_t free_objects = 0;
  std::uint16_t storage_type = 0;
  std::uint16_t filesystem_type = 0;
  std::uint16_t access_capability = 0;  // 0 read-write, 1 read-only, 2 read-only with deletion
};

// One object of a folder listing.
struct MtpObjectInfo {
  std::uint32_t handle = 0;
  std::string name;
  std::uint16_t format = mtp_format_undefined;
  std::uint64_t size = 0;

  [[nodiscard]] bool is_folder() const { return format == mtp_format_association; }
};

// A folder of a storage; none is the storage's top level.
using MtpFolderHandle = std::optional<std::uint32_t>;

// The description of an object about to be sent.
struct MtpNewObject {
  std::uint32_t storage_id = 0;
  MtpFolderHandle parent;
  std::string name;
  std::uint64_t size = 0;
  std::uint16_t format = mtp_format_undefined;
};

// Bytes of an object being sent, pulled in pieces by the initiator.
class MtpByteSource {
 public:
  virtual ~MtpByteSource() = default;
  // Fills at most buffer.size() bytes; 0 means the end.
  [[nodiscard]] virtual MtpResult<std::size_t> read(std::span<char> buffer) = 0;
};

// Bytes sent so far -> continue (true) or stop (false).
using MtpSendProgress = std::function<bool(std::uint64_t sent)>;
// One piece of an object being read -> continue (true) or stop (false).
using MtpPieceSink = std::function<bool(std::span<const char> piece)>;

// What one partial read reported beside its data.
struct MtpPartialRead {
  std::uint64_t surplus_reported = 0;  // bytes the responder says it sent beyond the length asked
};

// An open device: claimed interface, open MTP session. Used by one thread at a time.
class MtpDevice {
 public:
  virtual ~MtpDevice() = default;

  [[nodiscard]] virtual MtpDeviceIdentity identity() const = 0;
  // GetStorageIDs, then GetStorageInfo for each, in the responder's order.
  [[nodiscard]] virtual MtpResult<std::vector<MtpStorageInfo>> read_storages() = 0;
  // Every object directly in the folder, in the responder's order.
  [[nodiscard]] virtual MtpResult<std::vector<MtpObjectInfo>> list_folder(std::uint32_t storage_id,
                                                                         MtpFolderHandle folder) = 0;
  // A new association object; names over 254 UTF-16 code units are refused before any traffic.
  [[nodiscard]] MtpResult<std::uint32_t> create_folder(std::uint32_t storage_id, MtpFolderHandle parent,
                                                       std::string_view name);
  [[nodiscard]] virtual MtpStatus delete_object(std::uint32_t handle) = 0;
  // Sends object.size bytes pulled from bytes; progress answering false aborts (Cancelled).
  // Names over 254 UTF-16 code units are refused before any traffic. A failure after the
  // responder created the object names it (MtpError::created_object).
  [[nodiscard]] MtpResult<std::uint32_t> send_object(const MtpNewObject& object, MtpByteSource& bytes,
                                                     const MtpSendProgress& progress);

  // Reading, as MtpObjectStream drives it: the object's size from its ObjectInfo, whether a
  // partial read can start at an offset, one partial read, or the whole object at once.
  [[nodiscard]] virtual MtpResult<std::uint64_t> object_size(std::uint32_t handle) = 0;
  [[nodiscard]] virtual bool can_read_partial_at(std::uint32_t handle, std::uint64_t offset) = 0;
  // Delivers what the responder sends for [offset, offset + length) to sink, in order.
  [[nodiscard]] virtual MtpResult<MtpPartialRead> read_partial(std::uint32_t handle, std::uint64_t offset,
                                                               std::uint32_t length, const MtpPieceSink& sink) = 0;
  [[nodiscard]] virtual MtpStatus read_whole(std::uint32_t handle, const MtpPieceSink& sink) = 0;

  // The clock transfer rates are measured with.
  [[nodiscard]] virtual std::chrono::nanoseconds transfer_clock() const;

 protected:
  [[nodiscard]] virtual MtpResult<std::uint32_t> do_create_folder(std::uint32_t storage_id, MtpFolderHandle parent,
                                                                  std::string_view name) = 0;
  [[nodiscard]] virtual MtpResult<std::uint32_t> do_send_object(const MtpNewObject& object, MtpByteSource& bytes,
                                                                const MtpSendProgress& progress) = 0;
};

// The USB side: enumerate devices and open one.
class MtpInitiator {
 public:
  virtual ~MtpInitiator() = default;
  [[nodiscard]] virtual MtpResult<std::vector<MtpUsbDevice>> list_devices() = 0;
  // transfer_timeout bounds each USB transfer of the session where the backend allows it.
  [[nodiscard]] virtual MtpResult<std::unique_ptr<MtpDevice>> open(const MtpOpenTarget& target,
                                                                   std::chrono::milliseconds transfer_timeout) = 0;
};

// The MTP object format code for a file name, from its extension (0x3000 when unknown).
[[nodiscard]] std::uint16_t mtp_object_format_for_name(std::string_view name);

// Length of a name in UTF-16 code units, as MTP strings count it.
[[nodiscard]] std::size_t mtp_name_length(std::string_view name);

}  // namespace quorvex
