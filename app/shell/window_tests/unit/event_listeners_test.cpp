#include "event_listeners.hpp"

#include <gtest/gtest.h>

namespace quorvex::window {
namespace {

TEST(EventListeners, DeliversToListenersOfTheNameInListenOrder) {
  EventListeners listeners;
  const auto a = listeners.listen("job://job", 7);
  const auto b = listeners.listen("job://progress", 8);
  const auto c = listeners.listen("job://job", 9);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);

  const auto jobs = listeners.of("job://job");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].event_id, a);
  EXPECT_EQ(jobs[0].handler, 7u);
  EXPECT_EQ(jobs[1].event_id, c);
  EXPECT_EQ(jobs[1].handler, 9u);
  EXPECT_TRUE(listeners.of("job://").empty());
}

TEST(EventListeners, UnlistenNeedsTheEventAndTheIdTogether) {
  EventListeners listeners;
  const auto a = listeners.listen("job://job", 1);
  const auto b = listeners.listen("job://progress", 2);

  EXPECT_FALSE(listeners.unlisten("job://job", b));  // id of another event
  EXPECT_TRUE(listeners.unlisten("job://job", a));
  EXPECT_FALSE(listeners.unlisten("job://job", a));  // only once
  EXPECT_TRUE(listeners.of("job://job").empty());
  EXPECT_EQ(listeners.of("job://progress").size(), 1u);

  listeners.clear();
  EXPECT_TRUE(listeners.of("job://progress").empty());
  EXPECT_NE(listeners.listen("job://job", 1), b);  // ids are not reused
}

TEST(EventListeners, EventNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  for (const Case& c : {Case{"job://progress", true}, Case{"job://job", true}, Case{"a-b_c/d:e9", true},
                        Case{"", false}, Case{"job progress", false}, Case{"job\"", false}, Case{"é", false}}) {
    EXPECT_EQ(valid_event_name(c.name), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace quorvex::window
