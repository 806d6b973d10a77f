#include "command_thread.hpp"

#include <memory>

namespace quorvex::window {

namespace {
constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
}

Result<std::unique_ptr<CommandThread>> CommandThread::start(const char* name) {
  std::unique_ptr<CommandThread> self(new CommandThread());
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackBytes);
  const int err = pthread_create(&self->thread_, &attr, &CommandThread::run, self.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return fail(CoreError::io_errno(err));
  pthread_setname_np(self->thread_, name);
  return self;
}

CommandThread::~CommandThread() {
  stop();
  pthread_join(thread_, nullptr);
}

void CommandThread::stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
}

void CommandThread::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void* CommandThread::run(void* data) {
  auto& self = *static_cast<CommandThread*>(data);
  for (;;) {
    Task task;
    {
      std::unique_lock lock(self.mutex_);
      self.wake_.wait(lock, [&] { return self.stopping_ || !self.tasks_.empty(); });
      if (self.stopping_) return nullptr;
      task = std::move(self.tasks_.front());
      self.tasks_.pop_front();
    }
    task();
  }
}

}  // namespace quorvex::window
