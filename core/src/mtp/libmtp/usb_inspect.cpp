#include "mtp/libmtp/usb_inspect.hpp"

#include <libusb.h>

#include <algorithm>
#include <memory>

#include "text/unicode_text.hpp"

namespace quorvex::usb_inspect {
namespace {

struct ContextDeleter {
  void operator()(libusb_context* c) const { libusb_exit(c); }
};
struct ListDeleter {
  void operator()(libusb_device** l) const { libusb_free_device_list(l, 1); }
};
struct HandleDeleter {
  void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
struct ConfigDeleter {
  void operator()(libusb_config_descriptor* c) const { libusb_free_config_descriptor(c); }
};
using Context = std::unique_ptr<libusb_context, ContextDeleter>;
using DeviceList = std::unique_ptr<libusb_device*, ListDeleter>;
using Handle = std::unique_ptr<libusb_device_handle, HandleDeleter>;
using Config = std::unique_ptr<libusb_config_descriptor, ConfigDeleter>;

Context open_context() {
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) != LIBUSB_SUCCESS) return nullptr;
  return Context(ctx);
}

// Calls use(device) for the device at location while the list is alive.
template <class F>
auto with_device_at(UsbLocation location, F use) -> decltype(use(static_cast<libusb_device*>(nullptr))) {
  const Context ctx = open_context();
  if (!ctx) return {};
  libusb_device** raw = nullptr;
  const ssize_t count = libusb_get_device_list(ctx.get(), &raw);
  if (count < 0) return {};
  const DeviceList list(raw);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* dev = raw[i];
    if (libusb_get_bus_number(dev) == location.bus && libusb_get_device_address(dev) == location.address) {
      return use(dev);
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> serial_at(UsbLocation location) {
  return with_device_at(location, [](libusb_device* dev) -> std::optional<std::string> {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) != LIBUSB_SUCCESS || desc.iSerialNumber == 0) return std::nullopt;
    libusb_device_handle* raw = nullptr;
    if (libusb_open(dev, &raw) != LIBUSB_SUCCESS) return std::nullopt;
    const Handle handle(raw);
    unsigned char buf[256];
    // Descriptor 0 lists the languages; the serial is read in the first one, as UTF-16LE.
    const int langs = libusb_get_string_descriptor(handle.get(), 0, 0, buf, sizeof buf);
    if (langs < 4) return std::nullopt;
    const auto langid = static_cast<std::uint16_t>(buf[2] | (buf[3] << 8));
    const int n = libusb_get_string_descriptor(handle.get(), desc.iSerialNumber, langid, buf, sizeof buf);
    if (n < 2) return std::nullopt;
    const int len = std::min<int>(n, buf[0]);
    return text::utf16le_to_utf8(std::string_view(reinterpret_cast<const char*>(buf) + 2, static_cast<std::size_t>(std::max(len - 2, 0))));
  });
}

std::optional<MtpError> diagnose_open_failure(UsbLocation location) {
  return with_device_at(location, [](libusb_device* dev) -> std::optional<MtpError> {
    libusb_device_handle* raw = nullptr;
    const int opened = libusb_open(dev, &raw);
    if (opened == LIBUSB_ERROR_ACCESS) return MtpError(MtpErrorKind::NoPermission);
    if (opened == LIBUSB_ERROR_NO_DEVICE) return MtpError(MtpErrorKind::Disconnected);
    if (opened != LIBUSB_SUCCESS) return std::nullopt;
    const Handle handle(raw);
    libusb_config_descriptor* cfg_raw = nullptr;
    if (libusb_get_active_config_descriptor(dev, &cfg_raw) != LIBUSB_SUCCESS) return std::nullopt;
    const Config config(cfg_raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const int number = config->interface[i].altsetting[0].bInterfaceNumber;
      const int claimed = libusb_claim_interface(handle.get(), number);
      if (claimed == LIBUSB_SUCCESS) {
        libusb_release_interface(handle.get(), number);
      } else if (claimed == LIBUSB_ERROR_BUSY) {
        return MtpError(MtpErrorKind::HeldExclusively);
      } else if (claimed == LIBUSB_ERROR_ACCESS) {
        return MtpError(MtpErrorKind::NoPermission);
      }
    }
    return std::nullopt;
  });
}

}  // namespace quorvex::usb_inspect
