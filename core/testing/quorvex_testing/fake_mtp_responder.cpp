#include "quorvex_testing/fake_mtp_responder.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace quorvex::testing {

struct FakeMtpResponder::State {
  struct Object {
    std::uint32_t storage = 0;
    MtpFolderHandle parent;
    std::string name;
    bool folder = false;
    std::string content;
    std::optional<std::uint64_t> listed_size;
  };
  struct Failure {
    MtpError error;
    std::size_t after = 0;
  };

  mutable std::mutex mutex;
  MtpUsbDevice usb;
  MtpDeviceIdentity identity;
  std::vector<MtpStorageInfo> storages;
  std::map<std::uint32_t, Object> objects;  // handle order is creation order
  std::uint32_t next_handle = 1;

  std::map<FakeMtpOp, Failure> failures;
  std::map<FakeMtpOp, std::size_t> calls;
  std::optional<std::pair<std::uint64_t, MtpError>> send_midway;

  FakePartialReads partial = FakePartialReads::Any;
  double link_rate = 0;
  std::size_t piece = 1 << 20;
  std::optional<std::uint64_t> stall_offset;
  std::uint64_t surplus_data = 0;
  std::uint64_t surplus_reported = 0;
  bool store = true;
  std::optional<std::uint32_t> partial_limit;
  std::function<void(std::uint64_t)> observer;
  std::vector<FakeMtpRead> reads;
  std::chrono::nanoseconds clock{0};
  int sessions = 0;

  // Counts the call and answers the injected failure, if any. Caller holds mutex.
  std::optional<MtpError> enter(FakeMtpOp op) {
    const std::size_t n = calls[op]++;
    const auto it = failures.find(op);
    if (it != failures.end() && n >= it->second.after) return it->second.error;
    return std::nullopt;
  }

  void advance(std::uint64_t bytes) {
    if (link_rate > 0) clock += std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(bytes) * 1e9 / link_rate));
  }

  std::optional<std::uint32_t> find(std::uint32_t storage, MtpFolderHandle parent, std::string_view name) const {
    for (const auto& [h, o] : objects) {
      if (o.storage == storage && o.parent == parent && o.name == name) return h;
    }
    return std::nullopt;
  }

  std::uint32_t add(std::uint32_t storage, MtpFolderHandle parent, std::string name, bool folder, std::string content) {
    const std::uint32_t h = next_handle++;
    objects.emplace(h, Object{storage, parent, std::move(name), folder, std::move(content), std::nullopt});
    return h;
  }

  // Walks path; with create, makes missing folders. Returns the handle of the last component.
  std::optional<MtpFolderHandle> walk(std::uint32_t storage, std::string_view path, bool create, bool last_is_file) {
    MtpFolderHandle current;
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
      const auto slash = std::min(path.find('/', pos), path.size());
      if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
      pos = slash + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      if (auto h = find(storage, current, parts[i])) {
        current = *h;
        continue;
      }
      if (!create) return std::nullopt;
      const bool folder = !(last && last_is_file);
      current = add(storage, current, std::string(parts[i]), folder, {});
    }
    return current;
  }

  MtpStorageInfo* storage_info(std::uint32_t id) {
    const auto it = std::ranges::find(storages, id, &MtpStorageInfo::id);
    return it == storages.end() ? nullptr : &*it;
  }

  void erase_tree(std::uint32_t handle) {
    std::vector<std::uint32_t> children;
    for (const auto& [h, o] : objects) {
      if (o.parent == handle) children.push_back(h);
    }
    for (const auto c : children) erase_tree(c);
    objects.erase(handle);
  }
};

namespace {

using State = FakeMtpResponder::State;

std::atomic<std::uint8_t> next_address{1};

class FakeDevice final : public MtpDevice {
 public:
  explicit FakeDevice(std::shared_ptr<State> state) : state_(std::move(state)) {
    std::lock_guard g(state_->mutex);
    ++state_->sessions;
  }
  ~FakeDevice() override {
    std::lock_guard g(state_->mutex);
    --state_->sessions;
  }

  MtpDeviceIdentity identity() const override {
    std::lock_guard g(state_->mutex);
    return state_->identity;
  }

  MtpResult<std::vector<MtpStorageInfo>> read_storages() override {
    std::lock_guard g(state_->mutex);
    if (auto e = state_->enter(FakeMtpOp::Storages)) return mtp_fail(*e);
    return state_->storages;
  }

  MtpResult<std::vector<MtpObjectInfo>> list_folder(std::uint32_t storage_id, MtpFolderHandle folder) override {
    std::lock_guard g(state_->mutex);
    if (auto e = state_->enter(FakeMtpOp::List)) return mtp_fail(*e);
    if (state_->storage_info(storage_id) == nullptr) return mtp_fail(MtpError(MtpErrorKind::NotFound));
    std::vector<MtpObjectInfo> out;
    for (const auto& [h, o] : state_->objects) {
      if (o.storage != storage_id || o.parent != folder) continue;
      out.push_back(MtpObjectInfo{h, o.name, o.folder ? mtp_format_association : mtp_object_format_for_name(o.name),
                                  o.listed_size.value_or(o.content.size())});
    }
    return out;
  }

  MtpStatus delete_object(std::uint32_t handle) override {
    std::lock_guard g(state_->mutex);
    if (auto e = state_->enter(FakeMtpOp::Delete)) return mtp_fail(*e);
    if (!state_->objects.contains(handle)) return mtp_fail(MtpError(MtpErrorKind::StaleHandle));
    state_->erase_tree(handle);
    return {};
  }

  MtpResult<std::uint64_t> object_size(std::uint32_t handle) override {
    std::lock_guard g(state_->mutex);
    const auto it = state_->objects.find(handle);
    if (it == state_->objects.end()) return mtp_fail(MtpError(MtpErrorKind::StaleHandle));
    return it->second.content.size();
  }

  bool can_read_partial_at(std::uint32_t, std::uint64_t offset) override {
    std::lock_guard g(state_->mutex);
    switch (state_->partial) {
      case FakePartialReads::None: return false;
      case FakePartialReads::Below4GiB: return offset < (1ULL << 32);
      case FakePartialReads::Any: return true;
    }
    return false;
  }

  MtpResult<MtpPartialRead> read_partial(std::uint32_t handle, std::uint64_t offset, std::uint32_t length,
                                         const MtpPieceSink& sink) override {
    std::string_view data;
    std::uint64_t extra = 0;
    std::uint64_t reported = 0;
    {
      std::lock_guard g(state_->mutex);
      state_->reads.push_back({handle, offset, length, false});
      if (auto e = state_->enter(FakeMtpOp::Read)) return mtp_fail(*e);
      const auto it = state_->objects.find(handle);
      if (it == state_->objects.end()) return mtp_fail(MtpError(MtpErrorKind::StaleHandle));
      if (state_->stall_offset && offset >= *state_->stall_offset) return MtpPartialRead{};
      const std::string& content = it->second.content;
      std::uint64_t avail = offset < content.size() ? std::min<std::uint64_t>(length, content.size() - offset) : 0;
      if (state_->partial_limit) avail = std::min<std::uint64_t>(avail, *state_->partial_limit);
      // The content is not touched while a read runs: the connection is one thread's alone.
      data = std::string_view(content).substr(offset < content.size() ? offset : content.size(), avail);
      extra = state_->surplus_data;
      reported = state_->surplus_reported;
    }
    if (!deliver(data, sink)) return mtp_fail(MtpError(MtpErrorKind::Cancelled));
    if (extra > 0) {
      const std::string filler(extra, 'X');
      if (!deliver(filler, sink)) return mtp_fail(MtpError(MtpErrorKind::Cancelled));
    }
    return MtpPartialRead{reported};
  }

  MtpStatus read_whole(std::uint32_t handle, const MtpPieceSink& sink) override {
    std::string_view data;
    {
      std::lock_guard g(state_->mutex);
      const auto it = state_->objects.find(handle);
      state_->reads.push_back({handle, 0, it == state_->objects.end() ? 0 : it->second.content.size(), true});
      if (auto e = state_->enter(FakeMtpOp::Read)) return mtp_fail(*e);
      if (it == state_->objects.end()) return mtp_fail(MtpError(MtpErrorKind::StaleHandle));
      data = it->second.content;
    }
    if (!deliver(data, sink)) return mtp_fail(MtpError(MtpErrorKind::Cancelled));
    return {};
  }

  std::chrono::nanoseconds transfer_clock() const override {
    std::lock_guard g(state_->mutex);
    return state_->clock;
  }

 protected:
  MtpResult<std::uint32_t> do_create_folder(std::uint32_t storage_id, MtpFolderHandle parent,
                                            std::string_view name) override {
    std::lock_guard g(state_->mutex);
    if (auto e = state_->enter(FakeMtpOp::CreateFolder)) return mtp_fail(*e);
    if (auto e = check_target(storage_id, parent)) return mtp_fail(*e);
    return state_->add(storage_id, parent, std::string(name), true, {});
  }

  MtpResult<std::uint32_t> do_send_object(const MtpNewObject& object, MtpByteSource& bytes,
                                          const MtpSendProgress& progress) override {
    std::uint32_t handle = 0;
    std::size_t piece = 0;
    std::optional<std::pair<std::uint64_t, MtpError>> midway;
    bool store = true;
    {
      std::lock_guard g(state_->mutex);
      if (auto e = state_->enter(FakeMtpOp::Send)) return mtp_fail(*e);
      if (auto e = check_target(object.storage_id, object.parent)) return mtp_fail(*e);
      const auto* info = state_->storage_info(object.storage_id);
      if (info->free_bytes < object.size) return mtp_fail(MtpError(MtpErrorKind::StorageFull));
      handle = state_->add(object.storage_id, object.parent, object.name, false, {});
      piece = state_->piece;
      midway = state_->send_midway;
      store = state_->store;
    }
    std::string content;
    // Every byte is overwritten by the source before it is kept. Without storing, one piece
    // is reused for every piece of the object.
    const auto buffer_size = store ? object.size : std::min<std::uint64_t>(piece, object.size);
    content.resize_and_overwrite(buffer_size, [](char*, std::size_t n) { return n; });
    // Bytes go into a buffer of our own and land in the object as they arrive.
    std::uint64_t received = 0;
    const auto failed = [&](MtpError e) {
      commit(handle, content, received, store);
      return mtp_fail(std::move(e).with_created_object(handle));
    };
    while (received < object.size) {
      // One piece, pulled from the source in as many reads as it takes.
      const std::uint64_t piece_start = received;
      const std::uint64_t piece_end = std::min<std::uint64_t>(received + piece, object.size);
      while (received < piece_end) {
        char* into = content.data() + (store ? received : received - piece_start);
        auto n = bytes.read(std::span<char>(into, static_cast<std::size_t>(piece_end - received)));
        if (!n) return failed(std::move(n).error());
        if (*n == 0) return failed(MtpError::io("data source ended before the announced size"));
        received += *n;
      }
      {
        std::lock_guard g(state_->mutex);
        state_->advance(piece_end - piece_start);
      }
      notify(received);
      if (midway && received >= midway->first) return failed(midway->second);
      if (progress && !progress(received)) return failed(MtpError(MtpErrorKind::Cancelled));
    }
    commit(handle, content, received, store);
    std::lock_guard g(state_->mutex);
    if (auto* info = state_->storage_info(object.storage_id)) info->free_bytes -= object.size;
    return handle;
  }

 private:
  // Caller holds mutex.
  std::optional<MtpError> check_target(std::uint32_t storage_id, MtpFolderHandle parent) {
    const MtpStorageInfo* info = state_->storage_info(storage_id);
    if (info == nullptr) return MtpError(MtpErrorKind::NotFound);
    if (info->access_capability != 0x0000) return MtpError(MtpErrorKind::AccessDenied);
    if (parent) {
      const auto it = state_->objects.find(*parent);
      if (it == state_->objects.end() || !it->second.folder) return MtpError(MtpErrorKind::StaleHandle);
    }
    return std::nullopt;
  }

  void commit(std::uint32_t handle, std::string& content, std::uint64_t received, bool store) {
    std::lock_guard g(state_->mutex);
    const auto it = state_->objects.find(handle);
    if (it == state_->objects.end()) return;
    if (store) {
      content.resize(received);
      it->second.content = std::move(content);
    } else {
      it->second.listed_size = received;
    }
  }

  void notify(std::uint64_t bytes) {
    std::function<void(std::uint64_t)> observer;
    {
      std::lock_guard g(state_->mutex);
      observer = state_->observer;
    }
    if (observer) observer(bytes);
  }

  bool deliver(std::string_view data, const MtpPieceSink& sink) {
    std::size_t piece = 0;
    {
      std::lock_guard g(state_->mutex);
      piece = state_->piece;
    }
    std::uint64_t done = 0;
    while (done < data.size()) {
      const auto n = std::min<std::size_t>(piece, data.size() - done);
      {
        std::lock_guard g(state_->mutex);
        state_->advance(n);
      }
      if (!sink(std::span<const char>(data.data() + done, n))) return false;
      done += n;
      notify(done);
    }
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace

struct ScopedFakeMtp::Bus {
  std::vector<FakeMtpResponder> devices;
  std::mutex mutex;
  std::optional<MtpError> listing_error;
};

namespace {

class FakeInitiator final : public MtpInitiator {
 public:
  FakeInitiator(std::vector<FakeMtpResponder> devices, std::optional<MtpError> listing_error)
      : devices_(std::move(devices)), listing_error_(std::move(listing_error)) {}

  MtpResult<std::vector<MtpUsbDevice>> list_devices() override {
    if (listing_error_) return mtp_fail(*listing_error_);
    std::vector<MtpUsbDevice> out;
    for (const auto& d : devices_) out.push_back(d.usb_device());
    return out;
  }

  MtpResult<std::unique_ptr<MtpDevice>> open(const MtpOpenTarget& target, std::chrono::milliseconds) override {
    for (const auto& d : devices_) {
      const MtpUsbDevice usb = d.usb_device();
      const bool match = target.by == MtpOpenTarget::By::First ||
                         (target.by == MtpOpenTarget::By::Location && usb.location == target.location) ||
                         (target.by == MtpOpenTarget::By::Serial && usb.serial == target.serial);
      if (!match) continue;
      {
        std::lock_guard g(d.state()->mutex);
        if (auto e = d.state()->enter(FakeMtpOp::Open)) return mtp_fail(*e);
      }
      return std::unique_ptr<MtpDevice>(std::make_unique<FakeDevice>(d.state()));
    }
    return mtp_fail(MtpError(MtpErrorKind::NoDevice));
  }

 private:
  std::vector<FakeMtpResponder> devices_;
  std::optional<MtpError> listing_error_;
};

}  // namespace

FakeMtpResponder::FakeMtpResponder() : state_(std::make_shared<State>()) {
  state_->usb = MtpUsbDevice{0x057E, 0x201D, UsbLocation{1, next_address++}, "Nintendo", "Nintendo Switch", "FAKE0001"};
  state_->identity = MtpDeviceIdentity{"Nintendo", "Nintendo Switch", "FAKE0001"};
}

FakeMtpResponder& FakeMtpResponder::set_usb_ids(std::uint16_t vendor_id, std::uint16_t product_id) {
  std::lock_guard g(state_->mutex);
  state_->usb.vendor_id = vendor_id;
  state_->usb.product_id = product_id;
  return *this;
}

FakeMtpResponder& FakeMtpResponder::set_serial(std::string serial) {
  std::lock_guard g(state_->mutex);
  state_->usb.serial = serial;
  state_->identity.serial = std::move(serial);
  return *this;
}

FakeMtpResponder& FakeMtpResponder::set_location(UsbLocation location) {
  std::lock_guard g(state_->mutex);
  state_->usb.location = location;
  return *this;
}

MtpUsbDevice FakeMtpResponder::usb_device() const {
  std::lock_guard g(state_->mutex);
  return state_->usb;
}

MtpDeviceIdentity FakeMtpResponder::identity() const {
  std::lock_guard g(state_->mutex);
  return state_->identity;
}

std::uint32_t FakeMtpResponder::add_storage(std::string description, std::uint16_t access, std::uint64_t capacity,
                                            std::uint64_t free_bytes) {
  std::lock_guard g(state_->mutex);
  const auto id = static_cast<std::uint32_t>(0x00010001 + (state_->storages.size() << 16));
  state_->storages.push_back(
      MtpStorageInfo{id, std::move(description), "", capacity, free_bytes, 0xFFFFFFFF, 0x0003, 0x0002, access});
  return id;
}

std::uint32_t FakeMtpResponder::add_folder(std::uint32_t storage, std::string_view path) {
  std::lock_guard g(state_->mutex);
  return state_->walk(storage, path, true, false)->value_or(0);
}

std::uint32_t FakeMtpResponder::add_file(std::uint32_t storage, std::string_view path, std::string content) {
  std::lock_guard g(state_->mutex);
  const std::uint32_t h = state_->walk(storage, path, true, true)->value_or(0);
  if (auto it = state_->objects.find(h); it != state_->objects.end() && !it->second.folder) {
    it->second.content = std::move(content);
  }
  return h;
}

void FakeMtpResponder::set_listed_size(std::uint32_t storage, std::string_view path, std::uint64_t size) {
  std::lock_guard g(state_->mutex);
  if (auto h = state_->walk(storage, path, false, false); h && *h) state_->objects.at(**h).listed_size = size;
}

std::optional<std::string> FakeMtpResponder::read(std::uint32_t storage, std::string_view path) const {
  std::lock_guard g(state_->mutex);
  const auto h = state_->walk(storage, path, false, false);
  if (!h || !*h || state_->objects.at(**h).folder) return std::nullopt;
  return state_->objects.at(**h).content;
}

std::optional<std::uint32_t> FakeMtpResponder::handle_of(std::uint32_t storage, std::string_view path) const {
  std::lock_guard g(state_->mutex);
  const auto h = state_->walk(storage, path, false, false);
  if (!h || !*h) return std::nullopt;
  return **h;
}

bool FakeMtpResponder::is_folder(std::uint32_t storage, std::string_view path) const {
  std::lock_guard g(state_->mutex);
  const auto h = state_->walk(storage, path, false, false);
  return h && *h && state_->objects.at(**h).folder;
}

std::vector<std::string> FakeMtpResponder::names(std::uint32_t storage, std::string_view folder) const {
  std::lock_guard g(state_->mutex);
  std::vector<std::string> out;
  const auto parent = state_->walk(storage, folder, false, false);
  if (!parent) return out;
  for (const auto& [h, o] : state_->objects) {
    if (o.storage == storage && o.parent == *parent) out.push_back(o.name);
  }
  return out;
}

std::size_t FakeMtpResponder::object_count() const {
  std::lock_guard g(state_->mutex);
  return state_->objects.size();
}

void FakeMtpResponder::fail(FakeMtpOp op, MtpError error, unsigned after) {
  std::lock_guard g(state_->mutex);
  state_->failures.insert_or_assign(op, State::Failure{std::move(error), state_->calls[op] + after});
}

void FakeMtpResponder::clear_failures() {
  std::lock_guard g(state_->mutex);
  state_->failures.clear();
  state_->send_midway.reset();
}

void FakeMtpResponder::fail_send_midway(std::uint64_t after_bytes, MtpError error) {
  std::lock_guard g(state_->mutex);
  state_->send_midway.emplace(after_bytes, std::move(error));
}

void FakeMtpResponder::set_partial_reads(FakePartialReads reads) {
  std::lock_guard g(state_->mutex);
  state_->partial = reads;
}

void FakeMtpResponder::set_link_rate(double bytes_per_second) {
  std::lock_guard g(state_->mutex);
  state_->link_rate = bytes_per_second;
}

void FakeMtpResponder::set_piece_size(std::size_t bytes) {
  std::lock_guard g(state_->mutex);
  state_->piece = std::max<std::size_t>(bytes, 1);
}

void FakeMtpResponder::stall_at(std::uint64_t offset) {
  std::lock_guard g(state_->mutex);
  state_->stall_offset = offset;
}

void FakeMtpResponder::send_surplus(std::uint64_t extra) {
  std::lock_guard g(state_->mutex);
  state_->surplus_data = extra;
}

void FakeMtpResponder::set_store_content(bool store) {
  std::lock_guard g(state_->mutex);
  state_->store = store;
}

void FakeMtpResponder::report_surplus(std::uint64_t extra) {
  std::lock_guard g(state_->mutex);
  state_->surplus_reported = extra;
}

void FakeMtpResponder::limit_partial_reads(std::uint32_t max_bytes) {
  std::lock_guard g(state_->mutex);
  state_->partial_limit = max_bytes;
}

void FakeMtpResponder::on_transfer(std::function<void(std::uint64_t)> observer) {
  std::lock_guard g(state_->mutex);
  state_->observer = std::move(observer);
}

std::vector<FakeMtpRead> FakeMtpResponder::reads() const {
  std::lock_guard g(state_->mutex);
  return state_->reads;
}

std::size_t FakeMtpResponder::calls(FakeMtpOp op) const {
  std::lock_guard g(state_->mutex);
  const auto it = state_->calls.find(op);
  return it == state_->calls.end() ? 0 : it->second;
}

int FakeMtpResponder::open_sessions() const {
  std::lock_guard g(state_->mutex);
  return state_->sessions;
}

std::unique_ptr<MtpInitiator> make_fake_mtp_initiator(std::vector<FakeMtpResponder> devices,
                                                      std::optional<MtpError> listing_error) {
  return std::make_unique<FakeInitiator>(std::move(devices), std::move(listing_error));
}

ScopedFakeMtp::ScopedFakeMtp(std::vector<FakeMtpResponder> devices) : bus_(std::make_shared<Bus>()) {
  bus_->devices = std::move(devices);
  std::weak_ptr<Bus> weak = bus_;
  previous_ = replace_mtp_initiator_factory([weak]() -> std::unique_ptr<MtpInitiator> {
    const auto bus = weak.lock();
    if (!bus) return make_fake_mtp_initiator({});
    std::lock_guard g(bus->mutex);
    return make_fake_mtp_initiator(bus->devices, bus->listing_error);
  });
}

ScopedFakeMtp::~ScopedFakeMtp() { replace_mtp_initiator_factory(std::move(previous_)); }

void ScopedFakeMtp::fail_listing(MtpError error) {
  std::lock_guard g(bus_->mutex);
  bus_->listing_error = std::move(error);
}

}  // namespace quorvex::testing
