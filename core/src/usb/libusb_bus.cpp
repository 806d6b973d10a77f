#include <libusb.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {
namespace {

using Clock = std::chrono::steady_clock;

struct ContextDeleter {
  void operator()(libusb_context* ctx) const { libusb_exit(ctx); }
};
struct HandleDeleter {
  void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
struct DeviceListDeleter {
  void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
struct ConfigDeleter {
  void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
struct TransferDeleter {
  void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};

using ContextPtr = std::shared_ptr<libusb_context>;
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleDeleter>;
using DeviceList = std::unique_ptr<libusb_device*, DeviceListDeleter>;

// libusb hides the system error number; these are the ones its codes stand for.
int errno_of(int libusb_error) {
  switch (libusb_error) {
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_NO_DEVICE: return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND: return ENOENT;
    case LIBUSB_ERROR_BUSY: return EBUSY;
    case LIBUSB_ERROR_INVALID_PARAM: return EINVAL;
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_PIPE: return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED: return EINTR;
    case LIBUSB_ERROR_NOT_SUPPORTED: return ENOSYS;
    case LIBUSB_ERROR_OVERFLOW: return EOVERFLOW;
    default: return EIO;
  }
}

UsbError error_with_errno(std::string_view what, int libusb_error, UsbFault fault = UsbFault::Failed) {
  return {fault, fmt::format("{} (errno {})", what, errno_of(libusb_error))};
}

UsbError enumeration_error(int err) {
  switch (err) {
    case LIBUSB_ERROR_ACCESS: return error_with_errno("/sys/bus/usb/devices/ permission denied", err);
    // libusb reports a missing usbfs as "other".
    case LIBUSB_ERROR_OTHER:
    case LIBUSB_ERROR_NOT_FOUND: return {UsbFault::Failed, fmt::format("/sys/bus/usb/devices/ not found (errno {})", ENOENT)};
    default: return error_with_errno("failed to open /sys/bus/usb/devices/", err);
  }
}

UsbError open_error(int err) {
  switch (err) {
    case LIBUSB_ERROR_ACCESS: return error_with_errno("permission denied", err);
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return error_with_errno("device not found", err);
    default: return error_with_errno("failed to open device", err);
  }
}

UsbError claim_error(int err) {
  switch (err) {
    case LIBUSB_ERROR_BUSY: return error_with_errno("interface is busy", err);
    case LIBUSB_ERROR_NOT_FOUND: return error_with_errno("interface not found", err);
    case LIBUSB_ERROR_NO_DEVICE: return error_with_errno("device disconnected", err, UsbFault::Disconnected);
    default: return error_with_errno("failed to claim interface", err);
  }
}

UsbError submit_error(int err) {
  switch (err) {
    case LIBUSB_ERROR_NO_DEVICE: return {UsbFault::Disconnected, "device disconnected"};
    case LIBUSB_ERROR_PIPE: return {UsbFault::Failed, "endpoint stalled"};
    case LIBUSB_ERROR_INVALID_PARAM:
    case LIBUSB_ERROR_NOT_SUPPORTED: return {UsbFault::Failed, "invalid or unsupported argument"};
    default: return {UsbFault::Failed, fmt::format("unknown ({})", errno_of(err))};
  }
}

std::optional<UsbError> completion_error(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return std::nullopt;
    case LIBUSB_TRANSFER_CANCELLED:
    case LIBUSB_TRANSFER_TIMED_OUT: return UsbError{UsbFault::Cancelled, "transfer was cancelled"};
    case LIBUSB_TRANSFER_STALL: return UsbError{UsbFault::Failed, "endpoint stalled"};
    case LIBUSB_TRANSFER_NO_DEVICE: return UsbError{UsbFault::Disconnected, "device disconnected"};
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_OVERFLOW: return UsbError{UsbFault::Failed, "hardware fault or protocol violation"};
  }
  return UsbError{UsbFault::Failed, fmt::format("unknown ({})", static_cast<int>(status))};
}

// Product and serial strings come from sysfs, so that listing never opens a device.
std::optional<std::string> sysfs_string(libusb_device* device, const char* attribute) {
  std::uint8_t ports[8];
  int count = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string name;
  if (count <= 0) {
    name = fmt::format("usb{}", libusb_get_bus_number(device));
  } else {
    name = fmt::format("{}-{}", libusb_get_bus_number(device), ports[0]);
    for (int i = 1; i < count; ++i) name += fmt::format(".{}", ports[i]);
  }
  std::ifstream in(fmt::format("/sys/bus/usb/devices/{}/{}", name, attribute));
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// What the device and its endpoints share: the context and the handle.
struct OpenDevice {
  ContextPtr context;
  HandlePtr handle;
  std::mutex mutex;
  std::set<std::uint8_t> claimed;
  std::set<std::uint8_t> open_endpoints;

  ~OpenDevice() {
    for (auto number : claimed) libusb_release_interface(handle.get(), number);
  }
};

// One endpoint; transfers are submitted one at a time and the events handled on the caller's thread.
class LibusbEndpoint {
 public:
  LibusbEndpoint(std::shared_ptr<OpenDevice> device, std::uint8_t address, std::uint16_t max_packet)
      : device_(std::move(device)), address_(address), max_packet_(max_packet) {}
  ~LibusbEndpoint() {
    std::lock_guard lock(device_->mutex);
    device_->open_endpoints.erase(address_);
  }

  UsbTransferResult transfer(std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) {
    std::unique_ptr<libusb_transfer, TransferDeleter> transfer(libusb_alloc_transfer(0));
    if (!transfer) return {0, UsbError{UsbFault::Failed, fmt::format("unknown ({})", ENOMEM)}};
    int completed = 0;
    libusb_fill_bulk_transfer(
        transfer.get(), device_->handle.get(), address_, data, static_cast<int>(size),
        [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }, &completed, 0);
    {
      std::lock_guard lock(mutex_);
      if (int err = libusb_submit_transfer(transfer.get()); err != 0) return {0, submit_error(err)};
      pending_ = transfer.get();
    }
    auto deadline = Clock::now() + timeout;
    bool cancelling = false;
    while (!completed) {
      auto left = deadline - Clock::now();
      if (!cancelling && left <= Clock::duration::zero()) {
        libusb_cancel_transfer(transfer.get());
        cancelling = true;
      }
      auto wait = cancelling ? std::chrono::microseconds(std::chrono::seconds(1))
                             : std::chrono::duration_cast<std::chrono::microseconds>(left);
      timeval tv{static_cast<time_t>(wait.count() / 1000000), static_cast<suseconds_t>(wait.count() % 1000000)};
      libusb_handle_events_timeout_completed(device_->context.get(), &tv, &completed);
    }
    {
      std::lock_guard lock(mutex_);
      pending_ = nullptr;
    }
    return {static_cast<std::size_t>(transfer->actual_length), completion_error(transfer->status)};
  }

  void cancel() {
    std::lock_guard lock(mutex_);
    if (pending_) libusb_cancel_transfer(pending_);
  }

  [[nodiscard]] std::uint16_t max_packet_size() const { return max_packet_; }

 private:
  std::shared_ptr<OpenDevice> device_;
  std::uint8_t address_;
  std::uint16_t max_packet_;
  std::mutex mutex_;
  libusb_transfer* pending_ = nullptr;
};

class LibusbBulkIn final : public UsbBulkIn {
 public:
  explicit LibusbBulkIn(std::unique_ptr<LibusbEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}
  UsbTransferResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    return endpoint_->transfer(buffer.data(), buffer.size(), timeout);
  }
  void cancel() override { endpoint_->cancel(); }
  [[nodiscard]] std::uint16_t max_packet_size() const override { return endpoint_->max_packet_size(); }

 private:
  std::unique_ptr<LibusbEndpoint> endpoint_;
};

class LibusbBulkOut final : public UsbBulkOut {
 public:
  explicit LibusbBulkOut(std::unique_ptr<LibusbEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}
  UsbTransferResult write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) override {
    // libusb takes a mutable buffer but does not write to an OUT one.
    return endpoint_->transfer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), timeout);
  }
  void cancel() override { endpoint_->cancel(); }

 private:
  std::unique_ptr<LibusbEndpoint> endpoint_;
};

UsbTransferType transfer_type_of(std::uint8_t attributes) {
  switch (attributes & LIBUSB_TRANSFER_TYPE_MASK) {
    case LIBUSB_ENDPOINT_TRANSFER_TYPE_CONTROL: return UsbTransferType::Control;
    case LIBUSB_ENDPOINT_TRANSFER_TYPE_ISOCHRONOUS: return UsbTransferType::Isochronous;
    case LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK: return UsbTransferType::Bulk;
    default: return UsbTransferType::Interrupt;
  }
}

class LibusbDevice final : public UsbDevice {
 public:
  explicit LibusbDevice(std::shared_ptr<OpenDevice> device) : device_(std::move(device)) {}

  UsbResult<void> claim_interface(std::uint8_t number) override {
    if (int err = libusb_claim_interface(device_->handle.get(), number); err != 0) return std::unexpected(claim_error(err));
    std::lock_guard lock(device_->mutex);
    device_->claimed.insert(number);
    return {};
  }

  std::optional<UsbInterfaceInfo> interface_descriptor(std::uint8_t number) override {
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(device_->handle.get()), &raw) != 0) return std::nullopt;
    std::unique_ptr<libusb_config_descriptor, ConfigDeleter> config(raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& interface = config->interface[i];
      // We never select another alternate setting, so the first one is the current one.
      if (interface.num_altsetting < 1 || interface.altsetting[0].bInterfaceNumber != number) continue;
      const libusb_interface_descriptor& alt = interface.altsetting[0];
      UsbInterfaceInfo info{alt.bInterfaceNumber, alt.bAlternateSetting, {}};
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        info.endpoints.push_back({ep.bEndpointAddress, transfer_type_of(ep.bmAttributes),
                                  static_cast<std::uint16_t>(ep.wMaxPacketSize & 0x7ff)});
      }
      return info;
    }
    return std::nullopt;
  }

  UsbResult<std::unique_ptr<UsbBulkIn>> open_bulk_in(std::uint8_t interface, std::uint8_t address) override {
    auto endpoint = open_endpoint(interface, address, true);
    if (!endpoint) return std::unexpected(std::move(endpoint).error());
    return std::make_unique<LibusbBulkIn>(std::move(*endpoint));
  }

  UsbResult<std::unique_ptr<UsbBulkOut>> open_bulk_out(std::uint8_t interface, std::uint8_t address) override {
    auto endpoint = open_endpoint(interface, address, false);
    if (!endpoint) return std::unexpected(std::move(endpoint).error());
    return std::make_unique<LibusbBulkOut>(std::move(*endpoint));
  }

 private:
  UsbResult<std::unique_ptr<LibusbEndpoint>> open_endpoint(std::uint8_t interface, std::uint8_t address, bool in) {
    auto info = interface_descriptor(interface);
    if (!info) return std::unexpected(UsbError{UsbFault::Failed, "specified endpoint does not exist on this interface"});
    std::lock_guard lock(device_->mutex);
    if (auto error = check_bulk_endpoint(*info, address, in, device_->open_endpoints.contains(address)))
      return std::unexpected(std::move(*error));
    std::uint16_t max_packet = 512;
    for (const auto& ep : info->endpoints)
      if (ep.address == address) max_packet = ep.max_packet_size;
    device_->open_endpoints.insert(address);
    return std::make_unique<LibusbEndpoint>(device_, address, max_packet);
  }

  std::shared_ptr<OpenDevice> device_;
};

class LibusbBus final : public UsbBus {
 public:
  UsbResult<std::vector<UsbDeviceInfo>> devices() override {
    auto list = device_list();
    if (!list) return std::unexpected(std::move(list).error());
    std::vector<UsbDeviceInfo> out;
    for (libusb_device** it = list->first.get(); *it; ++it) {
      libusb_device_descriptor desc{};
      if (libusb_get_device_descriptor(*it, &desc) != 0) continue;
      out.push_back({desc.idVendor, desc.idProduct, sysfs_string(*it, "product"), sysfs_string(*it, "serial"),
                     libusb_get_bus_number(*it), libusb_get_device_address(*it)});
    }
    return out;
  }

  UsbResult<std::unique_ptr<UsbDevice>> open(const UsbDeviceInfo& wanted) override {
    auto list = device_list();
    if (!list) return std::unexpected(open_error(LIBUSB_ERROR_NO_DEVICE));
    for (libusb_device** it = list->first.get(); *it; ++it) {
      if (libusb_get_bus_number(*it) != wanted.bus_number || libusb_get_device_address(*it) != wanted.address) continue;
      libusb_device_handle* raw = nullptr;
      if (int err = libusb_open(*it, &raw); err != 0) return std::unexpected(open_error(err));
      auto device = std::make_shared<OpenDevice>();
      device->handle.reset(raw);
      device->context = list->second;
      return std::make_unique<LibusbDevice>(std::move(device));
    }
    return std::unexpected(open_error(LIBUSB_ERROR_NO_DEVICE));
  }

 private:
  UsbResult<std::pair<DeviceList, ContextPtr>> device_list() {
    auto context = this->context();
    if (!context) return std::unexpected(std::move(context).error());
    libusb_device** raw = nullptr;
    ssize_t count = libusb_get_device_list(context->get(), &raw);
    if (count < 0) return std::unexpected(enumeration_error(static_cast<int>(count)));
    return std::pair{DeviceList(raw), *context};
  }

  UsbResult<ContextPtr> context() {
    std::lock_guard lock(mutex_);
    if (context_) return context_;
    libusb_context* raw = nullptr;
    if (int err = libusb_init(&raw); err != 0) return std::unexpected(enumeration_error(err));
    context_ = ContextPtr(raw, ContextDeleter{});
    return context_;
  }

  std::mutex mutex_;
  ContextPtr context_;
};

}  // namespace

std::unique_ptr<UsbBus> make_system_usb_bus() { return std::make_unique<LibusbBus>(); }

}  // namespace quorvex
