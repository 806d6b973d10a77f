#include "main_thread_queue.hpp"

#include <glib.h>

namespace quorvex::window {

std::shared_ptr<MainThreadQueue> MainThreadQueue::create() {
  return std::shared_ptr<MainThreadQueue>(new MainThreadQueue());
}

void MainThreadQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
  }
  // The drain keeps the queue alive until it has run; a drain never runs twice at once because
  // scheduled_ stays set until the queue is found empty.
  auto* keep = new std::shared_ptr<MainThreadQueue>(shared_from_this());
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &MainThreadQueue::drain, keep,
                             [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); });
}

int MainThreadQueue::drain(void* data) {
  auto& self = *static_cast<std::shared_ptr<MainThreadQueue>*>(data);
  // A bounded batch per dispatch, so a flood of events cannot starve drawing and input.
  constexpr int kBatch = 64;
  for (int n = 0; n < kBatch; ++n) {
    std::function<void()> task;
    {
      std::lock_guard lock(self->mutex_);
      if (self->tasks_.empty()) {
        self->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(self->tasks_.front());
      self->tasks_.pop_front();
    }
    task();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace quorvex::window
