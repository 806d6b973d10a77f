#include "quorvex/mtp/mtp_lock.hpp"

#include <algorithm>
#include <chrono>

namespace quorvex {

MtpLockHold& MtpLockHold::operator=(MtpLockHold&& other) noexcept {
  if (this != &other) {
    if (lock_ != nullptr) lock_->release();
    lock_ = other.lock_;
    other.lock_ = nullptr;
  }
  return *this;
}

MtpLockHold::~MtpLockHold() {
  if (lock_ != nullptr) lock_->release();
}

MtpLockHold MtpLock::acquire() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  freed_.wait(guard, [&] { return my_turn(ticket); });
  queue_.pop_front();
  held_ = true;
  return MtpLockHold(this);
}

std::optional<MtpLockHold> MtpLock::acquire_unless(const std::atomic<bool>& cancel) {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  // The flag has no way to wake us: look at it now and then.
  while (!my_turn(ticket)) {
    if (cancel.load()) {
      leave_queue(ticket);
      return std::nullopt;
    }
    freed_.wait_for(guard, std::chrono::milliseconds(20));
  }
  queue_.pop_front();
  held_ = true;
  return MtpLockHold(this);
}

void MtpLock::leave_queue(std::uint64_t ticket) {
  const bool was_first = !queue_.empty() && queue_.front() == ticket;
  std::erase(queue_, ticket);
  // The next in line may now be first.
  if (was_first) freed_.notify_all();
}

bool MtpLock::held() const {
  std::lock_guard guard(mutex_);
  return held_;
}

std::size_t MtpLock::waiters() const {
  std::lock_guard guard(mutex_);
  return queue_.size();
}

void MtpLock::release() {
  {
    std::lock_guard guard(mutex_);
    held_ = false;
  }
  // Every waiter looks: only the first in line takes it.
  freed_.notify_all();
}

MtpLock& mtp_lock() {
  static MtpLock lock;
  return lock;
}

}  // namespace quorvex
