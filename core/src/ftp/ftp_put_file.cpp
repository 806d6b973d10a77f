#include "quorvex/ftp/ftp_put_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quorvex/core/fd.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/ftp/progress_throttle.hpp"
#include "tcp.hpp"

namespace quorvex {
namespace {

constexpr std::size_t copy_buffer_bytes = 256 * 1024;

// Bytes read (0 at the end), or -1 with errno set.
ssize_t read_some(const UniqueFd& file, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(file.get(), data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

void ftp_make_folder(FtpConnection& connection, std::string_view path) {
  std::string current;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      current += '/';
      current += path.substr(pos, end - pos);
      (void)connection.make_directory(current);
    }
    pos = end + 1;
  }
}

Result<std::uint64_t> ftp_put_file(FtpConnection& connection, const std::filesystem::path& local,
                                   std::string_view remote, const JobContext& job) {
  // Opened before the server is asked for anything: a path that is no regular file is refused here.
  const RegularFile local_file = TRY(open_regular_file(local));
  const UniqueFd& file = local_file.fd;
  const std::uint64_t total = local_file.size;

  if (auto slash = remote.rfind('/'); slash != std::string_view::npos)
    ftp_make_folder(connection, remote.substr(0, slash));

  auto data = connection.begin_store(remote);
  if (!data) return fail(CoreError::ftp(fmt::format("STOR {}: {}", remote, data.error().text())));

  std::vector<char> buffer(copy_buffer_bytes);
  std::uint64_t done = 0;
  ftp::ProgressThrottle throttle(ftp::ProgressThrottle::Clock::now());
  for (;;) {
    if (auto go_on = check_cancelled(job); !go_on) {
      connection.abandon_store(std::move(*data));
      return fail(std::move(go_on).error());
    }
    ssize_t n = read_some(file, buffer.data(), buffer.size());
    if (n < 0) {
      auto error = CoreError::last_os_error();
      connection.abandon_store(std::move(*data));
      return fail(std::move(error));
    }
    if (n == 0) break;
    // A server that stops reading must neither hold the upload for ever nor keep a cancel waiting.
    auto sent = ftp::send_all_watched(*data, buffer.data(), static_cast<std::size_t>(n), connection.data_timeout(),
                                      [&job] { return job.cancel_requested(); });
    if (!sent) {
      connection.abandon_store(std::move(*data));
      return fail(CoreError::ftp(fmt::format("write {}: {}", remote, sent.error())));
    }
    if (!*sent) {
      connection.abandon_store(std::move(*data));
      return fail(CoreError::cancelled(job_id(job)));
    }
    done += static_cast<std::uint64_t>(n);
    if (throttle.due(ftp::ProgressThrottle::Clock::now())) report_progress(job, done, total);
  }

  if (auto finished = connection.finish_store(std::move(*data)); !finished)
    return fail(CoreError::ftp(fmt::format("STOR finish {}: {}", remote, finished.error().text())));
  report_progress(job, done, std::max(total, done));
  return done;
}

}  // namespace quorvex
