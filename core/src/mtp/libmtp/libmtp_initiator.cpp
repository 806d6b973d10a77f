// The MTP initiator over libmtp 1.1.20. Devices are opened uncached: the cached open walks
// the whole object tree at connect time and then answers folder listings with nothing.
#include <libmtp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mtp/libmtp/usb_inspect.hpp"
#include "quorvex/mtp/libmtp_errors.hpp"
#include "quorvex/mtp/mtp_initiator_factory.hpp"

namespace quorvex {
namespace {

static_assert(static_cast<int>(LibmtpErrorEntry::General) == static_cast<int>(LIBMTP_ERROR_GENERAL));
static_assert(static_cast<int>(LibmtpErrorEntry::PtpLayer) == static_cast<int>(LIBMTP_ERROR_PTP_LAYER));
static_assert(static_cast<int>(LibmtpErrorEntry::UsbLayer) == static_cast<int>(LIBMTP_ERROR_USB_LAYER));
static_assert(static_cast<int>(LibmtpErrorEntry::MemoryAllocation) == static_cast<int>(LIBMTP_ERROR_MEMORY_ALLOCATION));
static_assert(static_cast<int>(LibmtpErrorEntry::NoDeviceAttached) == static_cast<int>(LIBMTP_ERROR_NO_DEVICE_ATTACHED));
static_assert(static_cast<int>(LibmtpErrorEntry::StorageFull) == static_cast<int>(LIBMTP_ERROR_STORAGE_FULL));
static_assert(static_cast<int>(LibmtpErrorEntry::Connecting) == static_cast<int>(LIBMTP_ERROR_CONNECTING));
static_assert(static_cast<int>(LibmtpErrorEntry::Cancelled) == static_cast<int>(LIBMTP_ERROR_CANCELLED));

constexpr std::uint64_t four_gib = 1ULL << 32;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
struct DeviceDeleter {
  void operator()(LIBMTP_mtpdevice_t* d) const { LIBMTP_Release_Device(d); }
};
struct FileDeleter {
  void operator()(LIBMTP_file_t* f) const { LIBMTP_destroy_file_t(f); }
};
using CString = std::unique_ptr<char, FreeDeleter>;
using RawDevices = std::unique_ptr<LIBMTP_raw_device_t, FreeDeleter>;
using Device = std::unique_ptr<LIBMTP_mtpdevice_t, DeviceDeleter>;
using File = std::unique_ptr<LIBMTP_file_t, FileDeleter>;

void init_libmtp() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

std::string take_string(char* s) {
  const CString owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

// libmtp's filetypes for the format codes we send or see; the rest travel as Undefined.
struct FormatPair {
  std::uint16_t code;
  LIBMTP_filetype_t type;
};
constexpr FormatPair format_pairs[] = {
    {0x3001, LIBMTP_FILETYPE_FOLDER}, {0x3004, LIBMTP_FILETYPE_TEXT}, {0x3005, LIBMTP_FILETYPE_HTML},
    {0x3008, LIBMTP_FILETYPE_WAV},    {0x3009, LIBMTP_FILETYPE_MP3},  {0x300A, LIBMTP_FILETYPE_AVI},
    {0x300B, LIBMTP_FILETYPE_MPEG},   {0x300C, LIBMTP_FILETYPE_ASF},  {0x300D, LIBMTP_FILETYPE_QT},
    {0x3801, LIBMTP_FILETYPE_JPEG},   {0x3804, LIBMTP_FILETYPE_BMP},  {0x3807, LIBMTP_FILETYPE_GIF},
    {0x3808, LIBMTP_FILETYPE_JFIF},   {0x380B, LIBMTP_FILETYPE_PNG},  {0x380D, LIBMTP_FILETYPE_TIFF},
    {0xB901, LIBMTP_FILETYPE_WMA},    {0xB902, LIBMTP_FILETYPE_OGG},  {0xB903, LIBMTP_FILETYPE_AAC},
    {0xB906, LIBMTP_FILETYPE_FLAC},   {0xB981, LIBMTP_FILETYPE_WMV},  {0xB982, LIBMTP_FILETYPE_MP4},
};

LIBMTP_filetype_t filetype_for(std::uint16_t code) {
  for (const auto& p : format_pairs) {
    if (p.code == code) return p.type;
  }
  return LIBMTP_FILETYPE_UNKNOWN;
}

std::uint16_t code_for(LIBMTP_filetype_t type) {
  for (const auto& p : format_pairs) {
    if (p.type == type) return p.code;
  }
  return mtp_format_undefined;
}

struct SendContext {
  MtpByteSource* source;
  const MtpSendProgress* progress;
  std::uint64_t size;
  std::optional<MtpError> source_error;
};

// libmtp wants each block filled completely: a short block would end the USB transfer early.
uint16_t pull_bytes(void*, void* priv, uint32_t wantlen, unsigned char* data, uint32_t* gotlen) {
  auto* ctx = static_cast<SendContext*>(priv);
  std::uint32_t filled = 0;
  while (filled < wantlen) {
    auto n = ctx->source->read(std::span<char>(reinterpret_cast<char*>(data) + filled, wantlen - filled));
    if (!n) {
      ctx->source_error = std::move(n).error();
      return LIBMTP_HANDLER_RETURN_ERROR;
    }
    if (*n == 0) break;
    filled += static_cast<std::uint32_t>(*n);
  }
  *gotlen = filled;
  return LIBMTP_HANDLER_RETURN_OK;
}

int send_progress(uint64_t const sent, uint64_t const, void const* const data) {
  const auto* ctx = static_cast<const SendContext*>(data);
  // libmtp counts its container headers too; the job sees file bytes only.
  return (*ctx->progress)(std::min(sent, ctx->size)) ? 0 : 1;
}

struct ReadContext {
  const MtpPieceSink* sink;
  bool stopped = false;
};

uint16_t push_bytes(void*, void* priv, uint32_t sendlen, unsigned char* data, uint32_t* putlen) {
  auto* ctx = static_cast<ReadContext*>(priv);
  if (!(*ctx->sink)(std::span<const char>(reinterpret_cast<const char*>(data), sendlen))) {
    ctx->stopped = true;
    return LIBMTP_HANDLER_RETURN_CANCEL;
  }
  *putlen = sendlen;
  return LIBMTP_HANDLER_RETURN_OK;
}

class LibmtpDevice final : public MtpDevice {
 public:
  explicit LibmtpDevice(Device device) : device_(std::move(device)) {
    identity_.manufacturer = take_string(LIBMTP_Get_Manufacturername(device_.get()));
    identity_.model = take_string(LIBMTP_Get_Modelname(device_.get()));
    identity_.serial = take_string(LIBMTP_Get_Serialnumber(device_.get()));
  }

  MtpDeviceIdentity identity() const override { return identity_; }

  MtpResult<std::vector<MtpStorageInfo>> read_storages() override {
    LIBMTP_Clear_Errorstack(device_.get());
    // 1 means the ids were read but not their StorageInfo: a failure too.
    if (LIBMTP_Get_Storage(device_.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) return mtp_fail(take_errors());
    std::vector<MtpStorageInfo> out;
    for (const LIBMTP_devicestorage_t* s = device_->storage; s != nullptr; s = s->next) {
      out.push_back(MtpStorageInfo{s->id, s->StorageDescription ? s->StorageDescription : "",
                                   s->VolumeIdentifier ? s->VolumeIdentifier : "", s->MaxCapacity,
                                   s->FreeSpaceInBytes, s->FreeSpaceInObjects, s->StorageType, s->FilesystemType,
                                   s->AccessCapability});
    }
    return out;
  }

  MtpResult<std::vector<MtpObjectInfo>> list_folder(std::uint32_t storage_id, MtpFolderHandle folder) override {
    // NULL means an empty folder or a failure; only the error stack tells which.
    LIBMTP_Clear_Errorstack(device_.get());
    LIBMTP_file_t* head =
        LIBMTP_Get_Files_And_Folders(device_.get(), storage_id, folder.value_or(LIBMTP_FILES_AND_FOLDERS_ROOT));
    std::vector<MtpObjectInfo> out;
    while (head != nullptr) {
      const File file(head);
      head = head->next;
      out.push_back(MtpObjectInfo{file->item_id, file->filename ? file->filename : "", code_for(file->filetype),
                                  file->filesize});
    }
    if (out.empty() && LIBMTP_Get_Errorstack(device_.get()) != nullptr) return mtp_fail(take_errors());
    return out;
  }

  MtpStatus delete_object(std::uint32_t handle) override {
    LIBMTP_Clear_Errorstack(device_.get());
    if (LIBMTP_Delete_Object(device_.get(), handle) != 0) return mtp_fail(take_errors());
    return {};
  }

  MtpResult<std::uint64_t> object_size(std::uint32_t handle) override {
    LIBMTP_Clear_Errorstack(device_.get());
    const File file(LIBMTP_Get_Filemetadata(device_.get(), handle));
    if (!file) return mtp_fail(take_errors());
    return file->filesize;
  }

  bool can_read_partial_at(std::uint32_t handle, std::uint64_t offset) override {
    if (LIBMTP_Check_Capability(device_.get(), LIBMTP_DEVICECAP_GetPartialObject) == 0) return false;
    if (offset < four_gib) return true;
    // libmtp serves offsets past 4 GiB only with the 64-bit operation and refuses them
    // locally otherwise; a one-byte read there tells which the responder offers.
    LIBMTP_Clear_Errorstack(device_.get());
    unsigned char* data = nullptr;
    unsigned int size = 0;
    const int rc = LIBMTP_GetPartialObject(device_.get(), handle, offset, 1, &data, &size);
    std::free(data);
    LIBMTP_Clear_Errorstack(device_.get());
    return rc == 0;
  }

  MtpResult<MtpPartialRead> read_partial(std::uint32_t handle, std::uint64_t offset, std::uint32_t length,
                                         const MtpPieceSink& sink) override {
    LIBMTP_Clear_Errorstack(device_.get());
    unsigned char* raw = nullptr;
    unsigned int size = 0;
    const int rc = LIBMTP_GetPartialObject(device_.get(), handle, offset, length, &raw, &size);
    const std::unique_ptr<unsigned char, FreeDeleter> data(raw);
    if (rc != 0) return mtp_fail(take_errors());
    if (size > 0 && !sink(std::span<const char>(reinterpret_cast<const char*>(data.get()), size))) {
      return mtp_fail(MtpError(MtpErrorKind::Cancelled));
    }
    return MtpPartialRead{};
  }

  MtpStatus read_whole(std::uint32_t handle, const MtpPieceSink& sink) override {
    LIBMTP_Clear_Errorstack(device_.get());
    ReadContext ctx{&sink};
    const int rc = LIBMTP_Get_File_To_Handler(device_.get(), handle, push_bytes, &ctx, nullptr, nullptr);
    if (ctx.stopped) {
      LIBMTP_Clear_Errorstack(device_.get());
      return mtp_fail(MtpError(MtpErrorKind::Cancelled));
    }
    if (rc != 0) return mtp_fail(take_errors());
    return {};
  }

 protected:
  MtpResult<std::uint32_t> do_create_folder(std::uint32_t storage_id, MtpFolderHandle parent,
                                            std::string_view name) override {
    LIBMTP_Clear_Errorstack(device_.get());
    std::string copy(name);  // libmtp may rewrite the name in place for 7-bit-only devices
    const std::uint32_t id =
        LIBMTP_Create_Folder(device_.get(), copy.data(), parent.value_or(LIBMTP_FILES_AND_FOLDERS_ROOT), storage_id);
    if (id == 0) return mtp_fail(take_errors());
    return id;
  }

  MtpResult<std::uint32_t> do_send_object(const MtpNewObject& object, MtpByteSource& bytes,
                                          const MtpSendProgress& progress) override {
    LIBMTP_Clear_Errorstack(device_.get());
    const File file(LIBMTP_new_file_t());
    file->filename = strdup(object.name.c_str());
    file->filesize = object.size;
    file->filetype = filetype_for(object.format);
    file->parent_id = object.parent.value_or(0);  // 0 sends to the storage's top level
    file->storage_id = object.storage_id;
    file->item_id = 0;  // set once the responder has created the object
    SendContext ctx{&bytes, &progress, object.size};
    const int rc = LIBMTP_Send_File_From_Handler(device_.get(), pull_bytes, &ctx, file.get(), send_progress, &ctx);
    if (rc == 0) return file->item_id;
    MtpError error = take_errors();
    if (ctx.source_error) error = std::move(*ctx.source_error);
    if (file->item_id != 0) return mtp_fail(std::move(error).with_created_object(file->item_id));
    return mtp_fail(std::move(error));
  }

 private:
  MtpError take_errors() {
    std::vector<LibmtpErrorEntry> entries;
    for (const LIBMTP_error_t* e = LIBMTP_Get_Errorstack(device_.get()); e != nullptr; e = e->next) {
      entries.push_back(LibmtpErrorEntry{static_cast<int>(e->errornumber), e->error_text ? e->error_text : ""});
    }
    LIBMTP_Clear_Errorstack(device_.get());
    return classify_libmtp_errors(entries);
  }

  Device device_;
  MtpDeviceIdentity identity_;
};

class LibmtpInitiator final : public MtpInitiator {
 public:
  LibmtpInitiator() { init_libmtp(); }

  MtpResult<std::vector<MtpUsbDevice>> list_devices() override {
    std::vector<MtpUsbDevice> out;
    auto raw = detect();
    if (!raw) {
      if (raw.error().kind() == MtpErrorKind::NoDevice) return out;
      return mtp_fail(std::move(raw).error());
    }
    for (const LIBMTP_raw_device_t& r : raw->devices) {
      const UsbLocation location{r.bus_location, r.devnum};
      out.push_back(MtpUsbDevice{r.device_entry.vendor_id, r.device_entry.product_id, location,
                                 r.device_entry.vendor ? r.device_entry.vendor : "",
                                 r.device_entry.product ? r.device_entry.product : "",
                                 usb_inspect::serial_at(location).value_or("")});
    }
    return out;
  }

  // libmtp 1.1.20 has no public setting for its USB time-out: it keeps its own 20 s
  // (60 s for devices it flags as slow) for every transfer, whatever is asked here.
  MtpResult<std::unique_ptr<MtpDevice>> open(const MtpOpenTarget& target, std::chrono::milliseconds) override {
    auto raw = detect();
    if (!raw) return mtp_fail(std::move(raw).error());
    LIBMTP_raw_device_t* chosen = nullptr;
    for (LIBMTP_raw_device_t& r : raw->devices) {
      const UsbLocation location{r.bus_location, r.devnum};
      const bool match = target.by == MtpOpenTarget::By::First ||
                         (target.by == MtpOpenTarget::By::Location && location == target.location) ||
                         (target.by == MtpOpenTarget::By::Serial && usb_inspect::serial_at(location) == target.serial);
      if (match) {
        chosen = &r;
        break;
      }
    }
    if (chosen == nullptr) return mtp_fail(MtpError(MtpErrorKind::NoDevice));

    Device device(LIBMTP_Open_Raw_Device_Uncached(chosen));
    if (!device) {
      if (auto cause = usb_inspect::diagnose_open_failure({chosen->bus_location, chosen->devnum})) {
        return mtp_fail(std::move(*cause));
      }
      return mtp_fail(MtpError::device("the MTP session could not be opened"));
    }
    return std::unique_ptr<MtpDevice>(std::make_unique<LibmtpDevice>(std::move(device)));
  }

 private:
  struct Detected {
    RawDevices owner;
    std::span<LIBMTP_raw_device_t> devices;
  };

  static MtpResult<Detected> detect() {
    LIBMTP_raw_device_t* list = nullptr;
    int count = 0;
    const LIBMTP_error_number_t rc = LIBMTP_Detect_Raw_Devices(&list, &count);
    RawDevices owner(list);
    if (rc == LIBMTP_ERROR_NO_DEVICE_ATTACHED || (rc == LIBMTP_ERROR_NONE && count == 0)) {
      return mtp_fail(MtpError(MtpErrorKind::NoDevice));
    }
    if (rc != LIBMTP_ERROR_NONE) {
      const LibmtpErrorEntry entry{static_cast<int>(rc), "USB device detection failed"};
      return mtp_fail(classify_libmtp_errors(std::span(&entry, 1)));
    }
    return Detected{std::move(owner), std::span(list, static_cast<std::size_t>(count))};
  }
};

}  // namespace

std::unique_ptr<MtpInitiator> make_libmtp_initiator() { return std::make_unique<LibmtpInitiator>(); }

}  // namespace quorvex
