#include "quorvex/mtp/mtp_connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <thread>

#include "quorvex/mtp/mtp_initiator_factory.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"

namespace quorvex {
namespace {

using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::ScopedFakeMtp;

constexpr const char* no_responder_text =
    "device required: no MTP responder found (no device found); start DBI's MTP responder and connect USB";

FakeMtpResponder console(const std::string& serial) {
  FakeMtpResponder c;
  c.set_serial(serial);
  c.add_storage("SD Card");
  return c;
}

FakeMtpResponder other_device(const std::string& serial) {
  FakeMtpResponder d = console(serial);
  d.set_usb_ids(0x18D1, 0x4EE1);
  return d;
}

std::string opened_serial(const Result<MtpConnection>& conn) {
  return conn ? conn->device().identity().serial : "error: " + conn.error().text();
}

TEST(ConnectMtp, OpensConsoleWithItsStoragesInOrder) {
  FakeMtpResponder c = console("SER1");
  c.add_storage("Album", 0x0001);
  ScopedFakeMtp bus(c);

  const auto conn = connect_mtp("");
  ASSERT_TRUE(conn) << conn.error().text();
  ASSERT_EQ(conn->storages().size(), 2u);
  EXPECT_EQ(conn->storages()[0].info.description, "SD Card");
  EXPECT_EQ(conn->storages()[1].info.description, "Album");
  EXPECT_EQ(c.open_sessions(), 1);

  const MtpDeviceInfo info = mtp_device_info(*conn);
  EXPECT_EQ(info.serial, "SER1");
  EXPECT_EQ(info.model, "Nintendo Switch");
  EXPECT_EQ(info.manufacturer, "Nintendo");
  ASSERT_EQ(info.storages.size(), 2u);
  EXPECT_FALSE(info.storages[1].writable);
}

TEST(ConnectMtp, DroppingTheConnectionClosesTheSession) {
  FakeMtpResponder c = console("SER1");
  ScopedFakeMtp bus(c);
  { const auto conn = connect_mtp(""); }
  EXPECT_EQ(c.open_sessions(), 0);
  EXPECT_FALSE(mtp_lock().held());
}

TEST(ConnectMtp, SerialIsTrimmedAndMatchedExactlyWhateverTheVendor) {
  ScopedFakeMtp bus({console("XYZ"), other_device("ABC123")});
  EXPECT_EQ(opened_serial(connect_mtp(" ABC123\t")), "ABC123");
}

TEST(ConnectMtp, SerialIsCaseSensitive) {
  ScopedFakeMtp bus({console("abc123")});
  const auto conn = connect_mtp("ABC123");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind(), ErrorKind::DeviceRequired);
  EXPECT_EQ(conn.error().text(), no_responder_text);
}

TEST(ConnectMtp, BlankSerialTakesTheFirstConsoleInEnumerationOrder) {
  ScopedFakeMtp bus({other_device("PHONE"), console("FIRST"), console("SECOND")});
  EXPECT_EQ(opened_serial(connect_mtp("  ")), "FIRST");
}

TEST(ConnectMtp, WithoutConsoleTakesTheFirstDevice) {
  ScopedFakeMtp bus({other_device("PHONE"), other_device("TABLET")});
  EXPECT_EQ(opened_serial(connect_mtp("")), "PHONE");
}

TEST(ConnectMtp, FailedUsbListingIsNoError) {
  ScopedFakeMtp bus({other_device("PHONE"), console("CONSOLE")});
  bus.fail_listing(MtpError::io("bus gone"));
  EXPECT_EQ(opened_serial(connect_mtp("")), "PHONE");
}

TEST(ConnectMtp, NoDeviceAtAll) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  const auto conn = connect_mtp("");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().text(), no_responder_text);
}

TEST(ConnectMtp, OpenFailureCarriesTheInitiatorText) {
  FakeMtpResponder c = console("SER1");
  c.fail(FakeMtpOp::Open, MtpError(MtpErrorKind::HeldExclusively));
  ScopedFakeMtp bus(c);
  const auto conn = connect_mtp("");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().text(),
            "device required: no MTP responder found (device is held exclusively by another process); start DBI's "
            "MTP responder and connect USB");
  EXPECT_FALSE(mtp_lock().held());
}

TEST(ConnectMtp, StorageListFailure) {
  FakeMtpResponder c = console("SER1");
  c.fail(FakeMtpOp::Storages, MtpError(MtpErrorKind::Busy));
  ScopedFakeMtp bus(c);
  const auto conn = connect_mtp("");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind(), ErrorKind::Message);
  EXPECT_EQ(conn.error().text(), "MTP storages: device busy");
  EXPECT_EQ(c.open_sessions(), 0);
  EXPECT_FALSE(mtp_lock().held());
}

TEST(StorageOfKind, FirstOfThatKindInResponderOrder) {
  FakeMtpResponder c;
  c.add_storage("Album");
  const auto first_sd = c.add_storage("SD Card");
  c.add_storage("microSD");
  ScopedFakeMtp bus(c);
  const auto conn = connect_mtp("");
  ASSERT_TRUE(conn);
  const auto sd = storage_of_kind(*conn, StorageKind::Sd);
  ASSERT_TRUE(sd);
  EXPECT_EQ((*sd)->id(), first_sd);
}

TEST(StorageOfKind, MissingKindNamesItsDisplayName) {
  FakeMtpResponder c;
  ScopedFakeMtp bus(c);
  const auto conn = connect_mtp("");
  ASSERT_TRUE(conn);
  const auto found = storage_of_kind(*conn, StorageKind::SdInstall);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text(),
            "device required: the responder has no 'SD install' storage; check its MTP storage settings");
}

TEST(MtpLock, SecondConnectWaitsUntilTheFirstIsDropped) {
  FakeMtpResponder c = console("SER1");
  ScopedFakeMtp bus(c);
  auto first = connect_mtp("");
  ASSERT_TRUE(first);

  std::atomic<bool> connected{false};
  std::thread second([&] {
    const auto conn = connect_mtp("");
    EXPECT_TRUE(conn);
    connected = true;
  });
  while (mtp_lock().waiters() == 0) std::this_thread::yield();
  EXPECT_FALSE(connected);
  EXPECT_EQ(c.open_sessions(), 1);

  first = fail(CoreError::message("dropped"));  // drops the connection
  second.join();
  EXPECT_TRUE(connected);
  EXPECT_FALSE(mtp_lock().held());
}

// Waiters get the connection in the order they asked for it; one that gives up leaves no gap.
TEST(MtpLock, WaitersTakeTurnsInOrderAndACancelledOneStepsOut) {
  MtpLock lock;
  auto first = std::make_unique<MtpLockHold>(lock.acquire());
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> give_up{false};
  std::vector<std::thread> waiters;
  for (int n = 1; n <= 3; ++n) {
    waiters.emplace_back([&, n] {
      if (n == 2) {
        EXPECT_FALSE(lock.acquire_unless(give_up));
        return;
      }
      MtpLockHold hold = lock.acquire();
      std::lock_guard guard(mutex);
      order.push_back(n);
    });
    while (lock.waiters() < static_cast<std::size_t>(n)) std::this_thread::yield();
  }
  give_up = true;
  while (lock.waiters() > 2) std::this_thread::yield();
  first.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_FALSE(lock.held());
}

TEST(MtpLock, AJobCancelledWhileWaitingNeverOpensTheConsole) {
  FakeMtpResponder c = console("SER1");
  ScopedFakeMtp bus(c);
  auto held = connect_mtp("");
  ASSERT_TRUE(held);
  JobContext job = JobContext::standalone(5);
  std::thread waiting([&] {
    auto conn = connect_mtp("", job);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().text(), "job 5 was cancelled");
  });
  while (mtp_lock().waiters() == 0) std::this_thread::yield();
  job.request_cancel();
  waiting.join();
  EXPECT_EQ(c.calls(FakeMtpOp::Open), 1u);

  // Cancelled before its turn came: still Cancelled, the console untouched.
  held = fail(CoreError::message("dropped"));
  EXPECT_FALSE(connect_mtp("", job));
  EXPECT_EQ(c.calls(FakeMtpOp::Open), 1u);
  EXPECT_FALSE(mtp_lock().held());
}

TEST(MtpLock, FailedConnectLeavesTheLockFree) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  ASSERT_FALSE(connect_mtp(""));
  EXPECT_FALSE(mtp_lock().held());

  // Another thread gets it at once.
  FakeMtpResponder c = console("SER1");
  ScopedFakeMtp bus2(c);
  std::thread other([] { EXPECT_TRUE(connect_mtp("")); });
  other.join();
  EXPECT_FALSE(mtp_lock().held());
}

TEST(MtpLock, ConnectionMovedToAnotherThreadReleasesThere) {
  FakeMtpResponder c = console("SER1");
  ScopedFakeMtp bus(c);
  auto conn = connect_mtp("");
  ASSERT_TRUE(conn);
  std::thread other([moved = std::move(*conn)]() mutable { MtpConnection dropped = std::move(moved); });
  other.join();
  EXPECT_FALSE(mtp_lock().held());
}

// The real initiator: with no console on this machine's USB bus, connect_mtp gives the
// DeviceRequired text around libmtp's "no device found".
TEST(LibmtpInitiator, NoDeviceGivesDeviceRequired) {
  const auto devices = make_libmtp_initiator()->list_devices();
  if (devices && !devices->empty()) GTEST_SKIP() << "an MTP device is attached";
  const MtpInitiatorFactory previous = replace_mtp_initiator_factory({});
  const auto conn = connect_mtp("");
  replace_mtp_initiator_factory(previous);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind(), ErrorKind::DeviceRequired);
  EXPECT_EQ(conn.error().text(), no_responder_text);
  EXPECT_FALSE(mtp_lock().held());
}

}  // namespace
}  // namespace quorvex
