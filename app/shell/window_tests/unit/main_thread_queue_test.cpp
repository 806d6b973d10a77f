#include "main_thread_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "command_thread.hpp"
#include "main_loop.hpp"

namespace quorvex::window {
namespace {

using testing::run_main_loop_until;

TEST(MainThreadQueue, TasksFromManyThreadsRunOnTheLoopInEachThreadsOrder) {
  auto queue = MainThreadQueue::create();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::vector<int>> seen(kThreads);
  bool off_loop = false;
  int total = 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue->post([&, t, i] {
          off_loop |= std::this_thread::get_id() != main_thread;
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(run_main_loop_until([&] { return total == kThreads * kPerThread; }));
  EXPECT_FALSE(off_loop);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

TEST(MainThreadQueue, ATaskPostedByATaskRunsAfterThoseAlreadyQueued) {
  auto queue = MainThreadQueue::create();
  std::vector<int> order;
  queue->post([&] {
    order.push_back(1);
    queue->post([&] { order.push_back(3); });
  });
  queue->post([&] { order.push_back(2); });
  ASSERT_TRUE(run_main_loop_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainThreadQueue, AFloodLeavesRoomForOtherSources) {
  auto queue = MainThreadQueue::create();
  int done = 0;
  bool timer_ran_before_end = false;
  constexpr int kTasks = 5000;
  for (int i = 0; i < kTasks; ++i) queue->post([&] { ++done; });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        auto* state = static_cast<std::pair<int*, bool*>*>(data);
        *state->second = *state->first < kTasks;
        return G_SOURCE_REMOVE;
      },
      new std::pair<int*, bool*>(&done, &timer_ran_before_end),
      [](gpointer data) { delete static_cast<std::pair<int*, bool*>*>(data); });
  ASSERT_TRUE(run_main_loop_until([&] { return done == kTasks; }));
  EXPECT_TRUE(timer_ran_before_end);
}

TEST(CommandThread, RunsTasksOneAtATimeInArrivalOrderOffTheCallersThread) {
  auto commands = CommandThread::start();
  ASSERT_TRUE(commands);
  std::mutex mutex;
  std::vector<int> order;
  int running = 0;
  bool overlapped = false;
  bool on_caller = false;
  const auto caller = std::this_thread::get_id();
  std::atomic<int> finished = 0;
  for (int i = 0; i < 50; ++i) {
    (*commands)->post([&, i] {
      {
        std::lock_guard lock(mutex);
        overlapped |= ++running > 1;
        on_caller |= std::this_thread::get_id() == caller;
      }
      std::this_thread::yield();
      std::lock_guard lock(mutex);
      --running;
      order.push_back(i);
      ++finished;
    });
  }
  while (finished < 50) std::this_thread::yield();
  commands->reset();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_caller);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(CommandThread, StoppingDropsQueuedTasksAfterTheRunningOne) {
  auto commands = CommandThread::start();
  ASSERT_TRUE(commands);
  std::atomic<bool> started = false;
  std::atomic<bool> release = false;
  std::atomic<int> ran = 0;
  (*commands)->post([&] {
    started = true;
    while (!release) std::this_thread::yield();
    ++ran;
  });
  for (int i = 0; i < 5; ++i) (*commands)->post([&] { ++ran; });
  while (!started) std::this_thread::yield();
  (*commands)->stop();
  (*commands)->post([&] { ++ran; });
  release = true;
  commands->reset();  // waits for the running task
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quorvex::window
