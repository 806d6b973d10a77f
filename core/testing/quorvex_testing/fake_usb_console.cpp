#include "quorvex_testing/fake_usb_console.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace quorvex::testing {

struct FakeUsbConsole::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> to_pc;
  std::optional<std::string> to_pc_then_time_out;
  std::deque<FakeWrite> to_console;
  // The console sleeps until this many bytes are queued, so a long reply costs it one wake-up.
  std::uint64_t queued_bytes = 0;
  std::uint64_t wake_at_bytes = 1;
  bool disconnected = false;
  bool read_pending = false;
  bool cancel_read = false;
  bool writes_stalled = false;
  bool write_pending = false;
  bool cancel_write = false;
  std::optional<std::size_t> writes_until_disconnect;
  bool discard = false;
  std::uint64_t received = 0;
  int devices = 0;
  int claimed = 0;
  std::set<std::uint8_t> endpoints;
};

namespace {

using Shared = FakeUsbConsole::Shared;

constexpr std::size_t kept_write_limit = 4096;

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t get_le(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

UsbError disconnected_error() { return {UsbFault::Disconnected, "device disconnected"}; }

class FakeBulkIn final : public UsbBulkIn {
 public:
  FakeBulkIn(std::shared_ptr<Shared> shared, std::uint8_t address, std::uint16_t max_packet)
      : shared_(std::move(shared)), address_(address), max_packet_(max_packet) {}
  ~FakeBulkIn() override {
    std::lock_guard lock(shared_->mutex);
    shared_->endpoints.erase(address_);
  }

  UsbTransferResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(shared_->mutex);
    shared_->read_pending = true;
    shared_->changed.notify_all();
    shared_->changed.wait_for(lock, timeout, [&] {
      return !shared_->to_pc.empty() || shared_->to_pc_then_time_out || shared_->disconnected ||
             shared_->cancel_read;
    });
    shared_->read_pending = false;
    if (shared_->disconnected) return {0, disconnected_error()};
    if (shared_->to_pc_then_time_out) {
      std::string bytes = std::move(*shared_->to_pc_then_time_out);
      shared_->to_pc_then_time_out.reset();
      std::size_t n = std::min(buffer.size(), bytes.size());
      std::memcpy(buffer.data(), bytes.data(), n);
      return {n, UsbError{UsbFault::Cancelled, "transfer was cancelled"}};
    }
    if (shared_->cancel_read || shared_->to_pc.empty()) {
      shared_->cancel_read = false;
      return {0, UsbError{UsbFault::Cancelled, "transfer was cancelled"}};
    }
    std::string& front = shared_->to_pc.front();
    std::size_t n = std::min(buffer.size(), front.size());
    std::memcpy(buffer.data(), front.data(), n);
    if (n == front.size())
      shared_->to_pc.pop_front();
    else
      front.erase(0, n);
    return {n, std::nullopt};
  }

  void cancel() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->read_pending) shared_->cancel_read = true;
    shared_->changed.notify_all();
  }

  [[nodiscard]] std::uint16_t max_packet_size() const override { return max_packet_; }

 private:
  std::shared_ptr<Shared> shared_;
  std::uint8_t address_;
  std::uint16_t max_packet_;
};

class FakeBulkOut final : public UsbBulkOut {
 public:
  FakeBulkOut(std::shared_ptr<Shared> shared, std::uint8_t address) : shared_(std::move(shared)), address_(address) {}
  ~FakeBulkOut() override {
    std::lock_guard lock(shared_->mutex);
    shared_->endpoints.erase(address_);
  }

  UsbTransferResult write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(shared_->mutex);
    if (shared_->writes_stalled) {
      shared_->write_pending = true;
      shared_->changed.notify_all();
      bool moved = shared_->changed.wait_for(lock, timeout, [&] {
        return !shared_->writes_stalled || shared_->cancel_write || shared_->disconnected;
      });
      shared_->write_pending = false;
      if (!moved || shared_->cancel_write) {
        shared_->cancel_write = false;
        return {0, UsbError{UsbFault::Cancelled, "transfer was cancelled"}};
      }
    }
    if (shared_->writes_until_disconnect && --*shared_->writes_until_disconnect == 0) shared_->disconnected = true;
    if (shared_->disconnected) return {0, disconnected_error()};
    FakeWrite write{bytes.size(), {}};
    if (!shared_->discard || bytes.size() <= kept_write_limit)
      write.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    shared_->received += bytes.size();
    shared_->queued_bytes += bytes.size();
    shared_->to_console.push_back(std::move(write));
    if (shared_->queued_bytes >= shared_->wake_at_bytes) shared_->changed.notify_all();
    return {bytes.size(), std::nullopt};
  }

  void cancel() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->write_pending) shared_->cancel_write = true;
    shared_->changed.notify_all();
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::uint8_t address_;
};

class FakeDevice final : public UsbDevice {
 public:
  explicit FakeDevice(FakeUsbConsole& console) : console_(console), shared_(console.shared()) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->devices;
  }
  ~FakeDevice() override {
    std::lock_guard lock(shared_->mutex);
    --shared_->devices;
    shared_->claimed -= claimed_;
  }

  UsbResult<void> claim_interface(std::uint8_t number) override {
    if (console_.claim_error) return std::unexpected(*console_.claim_error);
    if (number != console_.interface.number)
      return std::unexpected(UsbError{UsbFault::Failed, "interface not found (errno 2)"});
    std::lock_guard lock(shared_->mutex);
    ++claimed_;
    ++shared_->claimed;
    return {};
  }

  std::optional<UsbInterfaceInfo> interface_descriptor(std::uint8_t number) override {
    if (!console_.has_interface || number != console_.interface.number) return std::nullopt;
    return console_.interface;
  }

  UsbResult<std::unique_ptr<UsbBulkIn>> open_bulk_in(std::uint8_t interface, std::uint8_t address) override {
    if (auto error = reserve(interface, address, true)) return std::unexpected(std::move(*error));
    return std::make_unique<FakeBulkIn>(shared_, address, max_packet(address));
  }

  UsbResult<std::unique_ptr<UsbBulkOut>> open_bulk_out(std::uint8_t interface, std::uint8_t address) override {
    if (auto error = reserve(interface, address, false)) return std::unexpected(std::move(*error));
    return std::make_unique<FakeBulkOut>(shared_, address);
  }

 private:
  std::optional<UsbError> reserve(std::uint8_t interface, std::uint8_t address, bool in) {
    if (!console_.has_interface || interface != console_.interface.number)
      return UsbError{UsbFault::Failed, "specified endpoint does not exist on this interface"};
    std::lock_guard lock(shared_->mutex);
    if (auto error = check_bulk_endpoint(console_.interface, address, in, shared_->endpoints.contains(address)))
      return error;
    shared_->endpoints.insert(address);
    return std::nullopt;
  }

  std::uint16_t max_packet(std::uint8_t address) const {
    for (const auto& ep : console_.interface.endpoints)
      if (ep.address == address) return ep.max_packet_size;
    return 512;
  }

  FakeUsbConsole& console_;
  std::shared_ptr<Shared> shared_;
  int claimed_ = 0;
};

}  // namespace

FakeUsbConsole::FakeUsbConsole(UsbDeviceInfo device_info)
    : info(std::move(device_info)),
      interface{0, 0, {{0x01, UsbTransferType::Bulk, 512}, {0x81, UsbTransferType::Bulk, 512}}},
      shared_(std::make_shared<Shared>()) {}

void FakeUsbConsole::send(std::string_view bytes) {
  std::lock_guard lock(shared_->mutex);
  shared_->to_pc.emplace_back(bytes);
  shared_->changed.notify_all();
}

void FakeUsbConsole::send_then_time_out(std::string_view bytes) {
  std::lock_guard lock(shared_->mutex);
  shared_->to_pc_then_time_out.emplace(bytes);
  shared_->changed.notify_all();
}

void FakeUsbConsole::send_command(std::uint32_t id, std::string_view magic) {
  std::string header(magic);
  header.resize(4, '\0');
  put_le(header, 0, 4);
  put_le(header, id, 4);
  header.resize(32, '\0');
  send(header);
}

void FakeUsbConsole::send_range_request(std::uint32_t command, std::string_view name, std::uint64_t offset,
                                        std::uint64_t size) {
  send_command(command);
  std::string range;
  put_le(range, size, 8);
  put_le(range, offset, 8);
  put_le(range, name.size(), 8);
  range.resize(32, '\0');
  send(range);
  send(name);
}

std::optional<FakeWrite> FakeUsbConsole::next_write(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->changed.wait_for(lock, timeout, [&] { return !shared_->to_console.empty(); })) return std::nullopt;
  FakeWrite write = std::move(shared_->to_console.front());
  shared_->to_console.pop_front();
  shared_->queued_bytes -= write.size;
  return write;
}

std::vector<std::string> FakeUsbConsole::read_title_list() {
  auto header = next_write();
  if (!header || header->bytes.size() != 16) {
    ADD_FAILURE() << "no 16-byte title list header";
    return {};
  }
  EXPECT_EQ(header->bytes.substr(0, 4), "TUL0");
  EXPECT_EQ(get_le(header->bytes, 8, 8), 0u) << "bytes 8 to 15 of the title list header";
  auto length = get_le(header->bytes, 4, 4);
  auto list = next_write();
  if (!list) {
    ADD_FAILURE() << "no title list";
    return {};
  }
  EXPECT_EQ(list->bytes.size(), length);
  std::vector<std::string> titles;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list->bytes.size(); ++i) {
    if (list->bytes[i] != '\n') continue;
    titles.push_back(list->bytes.substr(start, i - start));
    start = i + 1;
  }
  EXPECT_EQ(start, list->bytes.size()) << "the list ends with a line feed";
  return titles;
}

RangeReply FakeUsbConsole::read_reply(std::uint64_t data_bytes, bool padded) {
  RangeReply reply;
  std::uint64_t zero_blocks = padded ? (data_bytes + 0xFF000 - 1) / 0xFF000 * 4096 : 0;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->wake_at_bytes = 32 + data_bytes + zero_blocks;
    shared_->changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return shared_->queued_bytes >= shared_->wake_at_bytes; });
    shared_->wake_at_bytes = 1;
  }
  auto header = next_write();
  if (!header) {
    ADD_FAILURE() << "no response header";
    return reply;
  }
  reply.header = header->bytes;
  std::uint64_t data = 0;
  while (data < data_bytes) {
    if (padded) {
      auto zeros = next_write();
      if (!zeros) break;
      reply.writes.push_back(std::move(*zeros));
    }
    auto chunk = next_write();
    if (!chunk) break;
    data += chunk->size;
    reply.writes.push_back(std::move(*chunk));
  }
  if (data < data_bytes) ADD_FAILURE() << "range data ended after " << data << " of " << data_bytes << " bytes";
  return reply;
}

bool FakeUsbConsole::wait_until_reading(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->read_pending && shared_->to_pc.empty(); });
}

bool FakeUsbConsole::stays_quiet(std::chrono::milliseconds time) { return !next_write(time).has_value(); }

void FakeUsbConsole::stall_writes(bool stalled) {
  std::lock_guard lock(shared_->mutex);
  shared_->writes_stalled = stalled;
  shared_->changed.notify_all();
}

bool FakeUsbConsole::wait_until_write_stalls(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->write_pending; });
}

void FakeUsbConsole::disconnect() {
  std::lock_guard lock(shared_->mutex);
  shared_->disconnected = true;
  shared_->changed.notify_all();
}

void FakeUsbConsole::disconnect_at_write(std::size_t n) {
  std::lock_guard lock(shared_->mutex);
  shared_->writes_until_disconnect = n;
}

void FakeUsbConsole::discard_data(bool discard) {
  std::lock_guard lock(shared_->mutex);
  shared_->discard = discard;
}

std::uint64_t FakeUsbConsole::bytes_received() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->received;
}

int FakeUsbConsole::open_devices() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->devices;
}

int FakeUsbConsole::claimed_interfaces() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->claimed;
}

int FakeUsbConsole::open_endpoints() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<int>(shared_->endpoints.size());
}

FakeUsbConsole& FakeUsbBus::add_device(std::uint16_t vendor_id, std::uint16_t product_id,
                                       std::optional<std::string> product, std::optional<std::string> serial) {
  auto address = static_cast<std::uint8_t>(consoles_.size() + 2);
  return consoles_.emplace_back(
      UsbDeviceInfo{vendor_id, product_id, std::move(product), std::move(serial), 1, address});
}

UsbResult<std::vector<UsbDeviceInfo>> FakeUsbBus::devices() {
  if (enumeration_error) return std::unexpected(*enumeration_error);
  std::vector<UsbDeviceInfo> out;
  for (const auto& console : consoles_) out.push_back(console.info);
  return out;
}

UsbResult<std::unique_ptr<UsbDevice>> FakeUsbBus::open(const UsbDeviceInfo& device) {
  for (auto& console : consoles_) {
    if (console.info.bus_number != device.bus_number || console.info.address != device.address) continue;
    if (console.open_error) return std::unexpected(*console.open_error);
    return std::make_unique<FakeDevice>(console);
  }
  return std::unexpected(UsbError{UsbFault::Failed, "device not found (errno 19)"});
}

::testing::AssertionResult reply_matches(const RangeReply& reply, std::uint32_t command, std::uint64_t size_asked,
                                         std::string_view expected_data) {
  const std::string& h = reply.header;
  if (h.size() != 32) return ::testing::AssertionFailure() << "response header of " << h.size() << " bytes";
  if (h.substr(0, 4) != "TUC0" || h[4] != 1 || h[5] != 0 || h[6] != 0 || h[7] != 0)
    return ::testing::AssertionFailure() << "response header magic or flag wrong";
  if (get_le(h, 8, 4) != command) return ::testing::AssertionFailure() << "command " << get_le(h, 8, 4);
  if (get_le(h, 12, 8) != size_asked) return ::testing::AssertionFailure() << "size " << get_le(h, 12, 8);
  if (h.find_first_not_of('\0', 20) != std::string::npos)
    return ::testing::AssertionFailure() << "bytes 20 to 31 are not zero";

  bool padded = command == 2;
  std::size_t chunk = padded ? 0xFF000 : 1048576;
  std::string data;
  for (std::size_t i = 0; i < reply.writes.size(); ++i) {
    const FakeWrite& w = reply.writes[i];
    if (padded && i % 2 == 0) {
      if (w.size != 4096 || w.bytes.find_first_not_of('\0') != std::string::npos)
        return ::testing::AssertionFailure() << "write " << i << " is not a 4096-byte zero block";
      continue;
    }
    bool last = i + 1 == reply.writes.size();
    if (w.size == 0 || w.size > chunk || (!last && w.size != chunk))
      return ::testing::AssertionFailure() << "write " << i << " carries " << w.size << " bytes";
    data += w.bytes;
  }
  if (padded && reply.writes.size() % 2 != 0) return ::testing::AssertionFailure() << "zero block without its chunk";
  if (data.size() != expected_data.size())
    return ::testing::AssertionFailure() << data.size() << " data bytes, expected " << expected_data.size();
  if (data != expected_data) return ::testing::AssertionFailure() << "data bytes differ from the file";
  return ::testing::AssertionSuccess();
}

}  // namespace quorvex::testing
