#include "quorvex/downloads/download_single_connection.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "quorvex/core/fd.hpp"
#include "quorvex/http/http_request.hpp"

namespace quorvex {
namespace {

constexpr auto report_every = std::chrono::milliseconds(200);

// Writes the body into the part file as it arrives.
class PartFileSink final : public HttpBodySink {
 public:
  PartFileSink(std::filesystem::path part, const JobContext& ctx) : part_(std::move(part)), ctx_(ctx) {}

  Status head(const HttpHead& head) override {
    total_ = head.content_length().value_or(0);
    int fd = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(CoreError::last_os_error());
    file_.reset(fd);
    last_report_ = std::chrono::steady_clock::now();
    return check_cancelled(ctx_);
  }

  Status data(std::string_view bytes) override {
    TRY(write_all(file_.get(), bytes));
    done_ += bytes.size();
    if (auto now = std::chrono::steady_clock::now(); now - last_report_ > report_every) {
      report_progress(ctx_, done_, total_);
      last_report_ = now;
    }
    return check_cancelled(ctx_);
  }

  // The end of the body: the last report, then the file closed and put in place.
  Status finish(const std::filesystem::path& destination) {
    report_progress(ctx_, done_, total_);
    if (file_.close() != 0) return fail(CoreError::last_os_error());
    if (::rename(part_.c_str(), destination.c_str()) != 0) return fail(CoreError::last_os_error());
    return {};
  }

  [[nodiscard]] bool created() const { return static_cast<bool>(file_); }

 private:
  std::filesystem::path part_;
  const JobContext& ctx_;
  UniqueFd file_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point last_report_;
};

}  // namespace

Result<std::filesystem::path> download_single_connection(const std::string& url, const std::filesystem::path& destination,
                                                         const JobContext& ctx) {
  std::filesystem::path part = destination;
  part += ".part";
  HttpRequest request;
  request.url = url;
  request.timeout = single_connection_timeout;

  PartFileSink sink(part, ctx);
  auto fetched = http_stream(request, sink);
  Status outcome = {};
  if (!fetched) {
    const HttpError& error = fetched.error();
    switch (error.kind) {
      case HttpError::Kind::Aborted: outcome = fail(error.to_core_error()); break;
      case HttpError::Kind::Transport:
        // A body that stopped coming is a read error; anything before it, a failed request.
        outcome = fail(error.after_head ? CoreError::io(error.text) : CoreError::http("download failed: " + error.text));
        break;
      default: outcome = fail(CoreError::http("download failed: " + error.text)); break;
    }
  } else {
    outcome = sink.finish(destination);
  }
  if (!outcome) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return fail(std::move(outcome).error());
  }
  return destination;
}

}  // namespace quorvex
