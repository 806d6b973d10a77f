#include "quorvex/tinfoil/usb_link.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace quorvex {
namespace {

constexpr std::chrono::milliseconds read_attempt{1000};
constexpr std::chrono::milliseconds write_timeout{30000};
constexpr std::chrono::milliseconds empty_read_pause{40};
constexpr std::chrono::milliseconds cancel_check{100};

}  // namespace

// A bulk transfer cannot test the job's cancel flag itself: while the flag is set, this cancels the
// transfer in flight, if any, every tenth of a second.
class UsbWriteWatch {
 public:
  UsbWriteWatch(UsbBulkOut& out, std::shared_ptr<std::atomic<bool>> cancel)
      : cancel_(std::move(cancel)), thread_([this, &out] { run(out); }) {}
  ~UsbWriteWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  UsbWriteWatch(const UsbWriteWatch&) = delete;
  UsbWriteWatch& operator=(const UsbWriteWatch&) = delete;

  [[nodiscard]] bool watches(const JobContext& job) const { return job.cancel_flag() == cancel_; }

 private:
  void run(UsbBulkOut& out) {
    std::unique_lock lock(mutex_);
    while (!done_) {
      // Again and again: the first try may come before the transfer is submitted.
      if (cancel_->load()) out.cancel();
      wake_.wait_for(lock, cancel_check);
    }
  }

  std::shared_ptr<std::atomic<bool>> cancel_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

void UsbWriteWatchStop::operator()(UsbWriteWatch* watch) const { delete watch; }

Result<UsbLink> open_usb_link(UsbBus& bus, const UsbDeviceInfo& device) {
  UsbLink link;
  auto opened = bus.open(device);
  if (!opened) return fail(CoreError::message(fmt::format("USB open: {}", opened.error().text)));
  link.device = std::move(*opened);
  if (auto claimed = link.device->claim_interface(0); !claimed)
    return fail(CoreError::message(fmt::format("USB claim: {}", claimed.error().text)));
  auto interface = link.device->interface_descriptor(0);
  if (!interface) return fail(CoreError::message("no interface descriptor"));
  std::optional<std::uint8_t> in_address, out_address;
  for (const auto& endpoint : interface->endpoints) {
    if (usb_endpoint_is_in(endpoint.address))
      in_address = endpoint.address;
    else
      out_address = endpoint.address;
  }
  if (!in_address || !out_address) return fail(CoreError::message("console has no bulk endpoint pair"));
  auto out = link.device->open_bulk_out(0, *out_address);
  if (!out) return fail(CoreError::message(fmt::format("USB out endpoint: {}", out.error().text)));
  link.out = std::move(*out);
  auto in = link.device->open_bulk_in(0, *in_address);
  if (!in) return fail(CoreError::message(fmt::format("USB in endpoint: {}", in.error().text)));
  link.in = std::move(*in);
  return link;
}

Result<std::vector<std::uint8_t>> usb_read_exact(UsbLink& link, std::size_t n, const JobContext& job) {
  std::vector<std::uint8_t> out;
  if (n == 0) return out;
  out.reserve(n);
  auto take = [&](const std::uint8_t* bytes, std::size_t count) {
    std::size_t used = std::min(count, n - out.size());
    out.insert(out.end(), bytes, bytes + used);
    link.pending.insert(link.pending.end(), bytes + used, bytes + count);
  };
  if (!link.pending.empty()) {
    std::vector<std::uint8_t> carried;
    carried.swap(link.pending);
    take(carried.data(), carried.size());
  }
  while (out.size() < n) {
    TRY(check_cancelled(job));
    // A request below the packet size could overflow when the console sends a full packet.
    std::size_t packet = std::max<std::size_t>(1, link.in->max_packet_size());
    std::size_t missing = n - out.size();
    link.in_buffer.resize((missing + packet - 1) / packet * packet);
    auto result = link.in->read(link.in_buffer, read_attempt);
    if (result.error) {
      if (result.error->fault == UsbFault::Disconnected) return fail(CoreError::message("console disconnected"));
      if (result.error->fault != UsbFault::Cancelled)
        return fail(CoreError::message(fmt::format("USB read: {}", result.error->text)));
    }
    // Bytes that came before a time-out are part of the stream all the same.
    take(link.in_buffer.data(), std::min(result.length, link.in_buffer.size()));
    if (!result.error && result.length == 0) std::this_thread::sleep_for(empty_read_pause);
  }
  return out;
}

Status usb_write_all(UsbLink& link, std::span<const std::uint8_t> bytes, const JobContext& job) {
  if (!link.write_watch || !link.write_watch->watches(job))
    link.write_watch.reset(new UsbWriteWatch(*link.out, job.cancel_flag()));
  UsbTransferResult result = link.out->write(bytes, write_timeout);
  if (result.error) {
    if (result.error->fault == UsbFault::Cancelled) TRY(check_cancelled(job));
    return fail(CoreError::message(fmt::format("USB write: {}", result.error->text)));
  }
  return {};
}

}  // namespace quorvex
