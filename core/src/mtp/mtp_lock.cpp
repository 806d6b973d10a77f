#include "quorvex/mtp/mtp_lock.hpp"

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
  ++waiters_;
  freed_.wait(guard, [this] { return !held_; });
  --waiters_;
  held_ = true;
  return MtpLockHold(this);
}

bool MtpLock::held() const {
  std::lock_guard guard(mutex_);
  return held_;
}

std::size_t MtpLock::waiters() const {
  std::lock_guard guard(mutex_);
  return waiters_;
}

void MtpLock::release() {
  {
    std::lock_guard guard(mutex_);
    held_ = false;
  }
  freed_.notify_one();
}

MtpLock& mtp_lock() {
  static MtpLock lock;
  return lock;
}

}  // namespace quorvex
