#include "quorvex/aria2/run_aria2c.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quorvex/aria2/aria2c_output.hpp"
#include "quorvex/core/fd.hpp"
#include "text/unicode_text.hpp"

extern char** environ;

namespace quorvex {
namespace {

// Enough standard error for the last lines of any failure.
constexpr std::size_t stderr_keep = 64 * 1024;
// How often a quiet aria2c is checked for a cancel.
constexpr int poll_ms = 250;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(CoreError::message("aria2c failed to start: " + CoreError::last_os_error().detail()));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Standard output, read line by line while aria2c runs.
class OutputReader {
 public:
  explicit OutputReader(const JobContext& ctx) : ctx_(ctx) {}

  // Takes bytes; false once the job is cancelled.
  bool feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (auto end = pending_.find('\n', start); end != std::string::npos; end = pending_.find('\n', start)) {
      std::string_view line(pending_.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start = end + 1;
      if (!line_done(line)) return false;
    }
    pending_.erase(0, start);
    return true;
  }
  bool finish() {
    if (pending_.empty()) return true;
    std::string last = std::move(pending_);
    pending_.clear();
    return line_done(last);
  }
  [[nodiscard]] const Aria2cLogLines& log() const { return log_; }

 private:
  bool line_done(std::string_view line) {
    if (ctx_.cancel_requested()) return false;
    // A line that is not text ends the reading; the pipe is still drained so aria2c never stalls.
    if (!reading_ || !text::is_valid_utf8(line)) {
      reading_ = false;
      return true;
    }
    if (auto percent = aria2c_percentage(line)) report_progress(ctx_, *percent, 100);
    log_.add(line);
    return true;
  }

  const JobContext& ctx_;
  std::string pending_;
  bool reading_ = true;
  Aria2cLogLines log_;
};

void keep_tail(std::string& text) {
  if (text.size() <= stderr_keep) return;
  auto cut = text.find('\n', text.size() - stderr_keep);
  text.erase(0, cut == std::string::npos ? text.size() - stderr_keep : cut + 1);
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(CoreError::last_os_error());
  }
  return status;
}

}  // namespace

std::vector<std::string> aria2c_arguments(const std::filesystem::path& folder, const std::string& file_name,
                                          const std::string& url) {
  return {"-x",
          "16",
          "-s",
          "16",
          "-k",
          "1M",
          "--file-allocation=none",
          "--console-log-level=warn",
          "--summary-interval=2",
          "--continue=true",
          "--auto-file-renaming=false",
          "--allow-overwrite=true",
          "-d",
          folder.string(),
          "-o",
          file_name,
          "--",
          url};
}

Result<Aria2cEnd> run_aria2c(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const JobContext& ctx) {
  Pipe out = TRY(make_pipe());
  Pipe err = TRY(make_pipe());

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  std::vector<std::string> args = arguments;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the child's copies.
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out.write.reset();
  err.write.reset();
  if (rc != 0) return fail(CoreError::message("aria2c failed to start: " + CoreError::io_errno(rc).detail()));

  OutputReader reader(ctx);
  std::string standard_error;
  bool cancelled = false;
  char buffer[16384];
  while ((out.read || err.read) && !cancelled) {
    pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
    int n = ::poll(fds, 2, poll_ms);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) {
      cancelled = ctx.cancel_requested();
      continue;
    }
    if (fds[0].revents != 0) {
      ssize_t got = ::read(out.read.get(), buffer, sizeof buffer);
      if (got > 0) {
        cancelled = !reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      } else if (got == 0 || errno != EINTR) {
        cancelled = !reader.finish();
        out.read.reset();
      }
    }
    if (fds[1].revents != 0) {
      ssize_t got = ::read(err.read.get(), buffer, sizeof buffer);
      if (got > 0) {
        standard_error.append(buffer, static_cast<std::size_t>(got));
        keep_tail(standard_error);
      } else if (got == 0 || errno != EINTR) {
        err.read.reset();
      }
    }
  }
  if (cancelled) {
    ::kill(pid, SIGKILL);
    (void)wait_for(pid);
    return fail(CoreError::cancelled(job_id(ctx)));
  }

  int status = TRY(wait_for(pid));
  Aria2cEnd end;
  end.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!end.success) {
    if (!text::is_valid_utf8(standard_error)) standard_error.clear();
    end.tail = aria2c_error_tail(standard_error, reader.log().lines());
  }
  return end;
}

}  // namespace quorvex
