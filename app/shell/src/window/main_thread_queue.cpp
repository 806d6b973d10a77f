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
  // Always a source on the default context, never g_main_context_invoke(): that runs the task at
  // once on the posting thread whenever no thread holds the context (before gtk_main, between
  // iterations), which would touch WebKit off the main thread and break the order.
  // The drain keeps the queue alive until it has run; scheduled_ stays set until the queue is found
  // empty, so one drain at a time.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &MainThreadQueue::drain, new std::shared_ptr<MainThreadQueue>(shared_from_this()),
                        [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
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
