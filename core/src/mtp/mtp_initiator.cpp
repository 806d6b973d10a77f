#include "quorvex/mtp/mtp_initiator.hpp"

#include <array>
#include <utility>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// The MTP standard's format codes for common types; everything else is Undefined.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 24> format_table{{
    {"txt", 0x3004},  {"htm", 0x3005},  {"html", 0x3005}, {"wav", 0x3008}, {"mp3", 0x3009}, {"avi", 0x300A},
    {"mpg", 0x300B},  {"mpeg", 0x300B}, {"asf", 0x300C},  {"mov", 0x300D}, {"jpg", 0x3801}, {"jpeg", 0x3801},
    {"bmp", 0x3804},  {"gif", 0x3807},  {"jfif", 0x3808}, {"png", 0x380B}, {"tif", 0x380D}, {"tiff", 0x380D},
    {"wma", 0xB901},  {"ogg", 0xB902},  {"aac", 0xB903},  {"flac", 0xB906}, {"wmv", 0xB981}, {"mp4", 0xB982},
}};

}  // namespace

std::chrono::nanoseconds MtpDevice::transfer_clock() const {
  return std::chrono::steady_clock::now().time_since_epoch();
}

MtpResult<std::uint32_t> MtpDevice::create_folder(std::uint32_t storage_id, MtpFolderHandle parent,
                                                  std::string_view name) {
  if (const auto units = mtp_name_length(name); units > mtp_name_max_utf16) return mtp_fail(MtpError::name_too_long(units));
  return do_create_folder(storage_id, parent, name);
}

MtpResult<std::uint32_t> MtpDevice::send_object(const MtpNewObject& object, MtpByteSource& bytes,
                                                const MtpSendProgress& progress) {
  if (const auto units = mtp_name_length(object.name); units > mtp_name_max_utf16) {
    return mtp_fail(MtpError::name_too_long(units));
  }
  return do_send_object(object, bytes, progress);
}

std::uint16_t mtp_object_format_for_name(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string ext = text::ascii_lowercase(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (const auto& [e, code] : format_table) {
    if (e == ext) return code;
  }
  return mtp_format_undefined;
}

std::size_t mtp_name_length(std::string_view name) { return text::utf16_length(name); }

}  // namespace quorvex
