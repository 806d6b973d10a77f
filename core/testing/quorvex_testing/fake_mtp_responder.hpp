#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/mtp/mtp_initiator.hpp"
#include "quorvex/mtp/mtp_initiator_factory.hpp"

// An MTP responder in memory, standing in for the console over USB in tests.
//
//   FakeMtpResponder console;                        // vendor 057e, serial "FAKE0001"
//   const auto sd = console.add_storage("SD Card");
//   console.add_file(sd, "/switch/app.nro", "bytes");
//   ScopedFakeMtp bus(console);                      // connect_mtp now opens it
//   auto conn = connect_mtp("");
//   ...
//   EXPECT_EQ(console.read(sd, "/switch/new.nro"), "...");
//
// Copies of a FakeMtpResponder share one responder. Paths given to its helpers are "/"
// separated from the storage root and matched exactly (no case folding).
namespace quorvex::testing {

// Operations failures can be injected into.
enum class FakeMtpOp : std::uint8_t { Open, Storages, List, CreateFolder, Send, Delete, Read };

// What partial reads the responder offers.
enum class FakePartialReads : std::uint8_t { None, Below4GiB, Any };

// One read the initiator asked for: a partial read, or the whole object.
struct FakeMtpRead {
  std::uint32_t handle = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool whole = false;

  bool operator==(const FakeMtpRead&) const = default;
};

class FakeMtpResponder {
 public:
  FakeMtpResponder();

  // --- identity on the bus ---
  FakeMtpResponder& set_usb_ids(std::uint16_t vendor_id, std::uint16_t product_id);
  // The USB serial string, also the serial of the MTP DeviceInfo.
  FakeMtpResponder& set_serial(std::string serial);
  FakeMtpResponder& set_location(UsbLocation location);
  [[nodiscard]] MtpUsbDevice usb_device() const;
  [[nodiscard]] MtpDeviceIdentity identity() const;

  // --- content ---
  // Returns the StorageID. access: 0 read-write, 1 read-only, 2 read-only with deletion;
  // writes to a storage that is not read-write are refused with "access denied".
  std::uint32_t add_storage(std::string description, std::uint16_t access = 0x0000,
                            std::uint64_t capacity = 64ULL << 30, std::uint64_t free_bytes = 32ULL << 30);
  // Creates every missing folder of path; returns the last one's handle.
  std::uint32_t add_folder(std::uint32_t storage, std::string_view path);
  // Creates the file (and its missing folders); returns its handle.
  std::uint32_t add_file(std::uint32_t storage, std::string_view path, std::string content);
  // The size the listing reports for the object at path, whatever its content.
  void set_listed_size(std::uint32_t storage, std::string_view path, std::uint64_t size);

  [[nodiscard]] std::optional<std::string> read(std::uint32_t storage, std::string_view path) const;
  [[nodiscard]] std::optional<std::uint32_t> handle_of(std::uint32_t storage, std::string_view path) const;
  [[nodiscard]] bool is_folder(std::uint32_t storage, std::string_view path) const;
  // Names in a folder, in the responder's order (creation order).
  [[nodiscard]] std::vector<std::string> names(std::uint32_t storage, std::string_view folder) const;
  [[nodiscard]] std::size_t object_count() const;

  // --- failures ---
  // The first `after` calls of op succeed; every later one fails with error until cleared.
  void fail(FakeMtpOp op, MtpError error, unsigned after = 0);
  void clear_failures();
  // The next sends create their object, then fail with error once `after_bytes` arrived;
  // the error names the half-written object, which stays until deleted.
  void fail_send_midway(std::uint64_t after_bytes, MtpError error);

  // --- reading behaviour ---
  void set_partial_reads(FakePartialReads reads);
  // Simulated link: moves the transfer clock by bytes / rate. 0 (the default) costs nothing.
  void set_link_rate(double bytes_per_second);
  // Size of the pieces delivered and received, and the step of send progress (default 1 MiB).
  void set_piece_size(std::size_t bytes);
  // Partial reads that start at or past offset return no data at all.
  void stall_at(std::uint64_t offset);
  // Every partial read delivers `extra` bytes beyond the length asked.
  void send_surplus(std::uint64_t extra);
  // With false, sent objects keep their size but drop their bytes: a receiving end that
  // costs nothing, for benchmarks. Such objects read back empty.
  void set_store_content(bool store);
  // Every partial read reports `extra` surplus bytes beside its data.
  void report_surplus(std::uint64_t extra);
  // A partial read returns at most this many bytes (a short read).
  void limit_partial_reads(std::uint32_t max_bytes);

  // --- watching ---
  // Called with the bytes moved so far after every piece of a send or read.
  void on_transfer(std::function<void(std::uint64_t bytes)> observer);
  [[nodiscard]] std::vector<FakeMtpRead> reads() const;
  // Calls that reached the responder (refused names never do).
  [[nodiscard]] std::size_t calls(FakeMtpOp op) const;
  // Sessions open right now.
  [[nodiscard]] int open_sessions() const;

  struct State;
  [[nodiscard]] const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// An initiator whose bus holds these responders, in this enumeration order.
[[nodiscard]] std::unique_ptr<MtpInitiator> make_fake_mtp_initiator(std::vector<FakeMtpResponder> devices,
                                                                    std::optional<MtpError> listing_error = {});

// Installs a fake bus as the process-wide initiator for its lifetime, then puts back the
// factory it replaced.
class ScopedFakeMtp {
 public:
  explicit ScopedFakeMtp(std::vector<FakeMtpResponder> devices);
  explicit ScopedFakeMtp(const FakeMtpResponder& device) : ScopedFakeMtp(std::vector<FakeMtpResponder>{device}) {}
  ~ScopedFakeMtp();
  ScopedFakeMtp(const ScopedFakeMtp&) = delete;
  ScopedFakeMtp& operator=(const ScopedFakeMtp&) = delete;

  // The USB listing fails (connect_mtp then falls back to the first device).
  void fail_listing(MtpError error);

 private:
  struct Bus;
  std::shared_ptr<Bus> bus_;
  MtpInitiatorFactory previous_;
};

}  // namespace quorvex::testing
