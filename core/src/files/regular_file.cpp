#include "quorvex/files/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

CoreError not_regular(const std::filesystem::path& path) {
  return CoreError::invalid_data(fmt::format("{} is not a regular file", text::lossy_utf8_text(path.native())));
}

}  // namespace

Result<RegularFile> open_regular_file(const std::filesystem::path& path) {
  // Looked at first, so that a device or a socket is never opened at all.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(CoreError::last_os_error());
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
  // O_NONBLOCK: a FIFO put in its place meanwhile must not hold the open until a writer comes.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(CoreError::last_os_error());
  if (::fstat(fd.get(), &st) != 0) return fail(CoreError::last_os_error());
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
  // Plain blocking reads from here on, as every reader expects.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(CoreError::last_os_error());
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

Status refuse_non_regular_file(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_regular(path));
  return {};
}

}  // namespace quorvex
