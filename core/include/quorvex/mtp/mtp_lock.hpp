#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace quorvex {

class MtpLock;

// Holds the process-wide MTP lock until destroyed (or moved from).
class MtpLockHold {
 public:
  MtpLockHold() = default;
  MtpLockHold(MtpLockHold&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
  MtpLockHold& operator=(MtpLockHold&& other) noexcept;
  MtpLockHold(const MtpLockHold&) = delete;
  MtpLockHold& operator=(const MtpLockHold&) = delete;
  ~MtpLockHold();

  [[nodiscard]] bool owns() const { return lock_ != nullptr; }

 private:
  friend class MtpLock;
  explicit MtpLockHold(MtpLock* lock) : lock_(lock) {}

  MtpLock* lock_ = nullptr;
};

// The right to hold an MTP connection: one at a time in the whole process. Unlike a plain
// mutex it may be released by another thread than the one that took it, so a connection
// can be dropped wherever its owner ends. Nothing breaks it: a failing holder releases it.
// Waiters get it in the order they asked, so console work keeps its order.
class MtpLock {
 public:
  // Waits, without time-out, until no one holds the lock and every earlier waiter had it.
  [[nodiscard]] MtpLockHold acquire();
  // As acquire, but gives up (none) once *cancel reads true; the flag is tested every 20 ms.
  [[nodiscard]] std::optional<MtpLockHold> acquire_unless(const std::atomic<bool>& cancel);
  [[nodiscard]] bool held() const;
  // Threads waiting in acquire (for tests that must know a second connect is blocked).
  [[nodiscard]] std::size_t waiters() const;

 private:
  friend class MtpLockHold;
  void release();

  [[nodiscard]] bool my_turn(std::uint64_t ticket) const { return !held_ && queue_.front() == ticket; }
  void leave_queue(std::uint64_t ticket);

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  bool held_ = false;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // tickets of the waiters, oldest first
};

// The process-wide lock, made on first use.
[[nodiscard]] MtpLock& mtp_lock();

}  // namespace quorvex
