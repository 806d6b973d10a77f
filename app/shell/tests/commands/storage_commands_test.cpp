#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::FakeMtpOp;
using quorvex::testing::FakeMtpResponder;
using quorvex::testing::ScopedFakeMtp;
using testing::AppFixture;

class StorageCommands : public AppFixture {
 protected:
  StorageCommands() {
    sd_ = console_.add_storage("SD Card", 0x0000, 1000, 400);
    install_ = console_.add_storage("SD Card install", 0x0002, 1000, 400);
    console_.add_file(sd_, "/switch/app.nro", "nro bytes");
    console_.add_folder(sd_, "/Nintendo");
    console_.add_file(sd_, "/b.txt", "12");
  }

  FakeMtpResponder console_;
  std::uint32_t sd_ = 0;
  std::uint32_t install_ = 0;
};

TEST_F(StorageCommands, StoragesListsTheResponderInItsOrder) {
  ScopedFakeMtp bus(console_);
  json answer = call_ok("storages");
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0], json::parse(R"({"id":)" + std::to_string(sd_) +
                                   R"(,"description":"SD Card","kind":"sd","free_bytes":400,"total_bytes":1000,"writable":true})"));
  EXPECT_EQ(answer[1]["kind"], "sd_install");
  EXPECT_EQ(answer[1]["writable"], false);
}

TEST_F(StorageCommands, ListStorageOfAnEmptyPathIsTheRoot) {
  ScopedFakeMtp bus(console_);
  CommandResult root = call("list_storage", json{{"storage", "sd"}, {"path", ""}});
  ASSERT_TRUE(root.has_value()) << root.error();
  EXPECT_EQ(*root,
            R"([{"name":"Nintendo","path":"/Nintendo","is_dir":true,"size":0},)"
            R"({"name":"switch","path":"/switch","is_dir":true,"size":0},)"
            R"({"name":"b.txt","path":"/b.txt","is_dir":false,"size":2}])");
  json sub = call_ok("list_storage", json{{"storage", " SD "}, {"path", "/switch"}});
  EXPECT_EQ(sub, json::parse(R"([{"name":"app.nro","path":"/switch/app.nro","is_dir":false,"size":9}])"));
}

TEST_F(StorageCommands, AnUnknownSelectorIsRefusedBeforeTheConsoleIsOpened) {
  ScopedFakeMtp bus(console_);
  for (const char* name : {"list_storage", "storage_mkdir", "storage_delete"}) {
    CommandResult r = call(name, json{{"storage", "Flash"}, {"path", "/"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "invalid data: unknown storage 'flash'");
  }
  EXPECT_EQ(console_.calls(FakeMtpOp::Open), 0u);
}

TEST_F(StorageCommands, PathIsRequiredEvenWhenEmptyWouldDo) {
  CommandResult r = call("list_storage", json{{"storage", "sd"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid args `path` for command `list_storage`: command list_storage missing required key path");
}

TEST_F(StorageCommands, MkdirAndDeleteChangeTheConsole) {
  ScopedFakeMtp bus(console_);
  EXPECT_EQ(call_ok("storage_mkdir", json{{"storage", "sd"}, {"path", "/a/b/c"}}), nullptr);
  EXPECT_TRUE(console_.is_folder(sd_, "/a/b/c"));
  EXPECT_EQ(call_ok("storage_delete", json{{"storage", "sd"}, {"path", "/switch/app.nro"}}), nullptr);
  EXPECT_FALSE(console_.read(sd_, "/switch/app.nro").has_value());

  CommandResult missing = call("storage_delete", json{{"storage", "sd"}, {"path", "/switch/gone.nro"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("not found: ")) << missing.error();
}

TEST_F(StorageCommands, AStorageKindTheResponderLacksIsNamed) {
  ScopedFakeMtp bus(console_);
  CommandResult r = call("list_storage", json{{"storage", "album"}, {"path", "/"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "device required: the responder has no 'Album' storage; check its MTP storage settings");
}

TEST_F(StorageCommands, WithoutAConsoleEveryCommandGivesTheHint) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  const std::pair<const char*, json> calls[] = {
      {"storages", json::object()},
      {"list_storage", json{{"storage", "sd"}, {"path", "/"}}},
      {"storage_mkdir", json{{"storage", "sd"}, {"path", "/x"}}},
      {"storage_delete", json{{"storage", "sd"}, {"path", "/x"}}},
  };
  for (const auto& [name, args] : calls) {
    CommandResult r = call(name, args);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_TRUE(r.error().starts_with("device required: no MTP responder found (")) << r.error();
    EXPECT_TRUE(r.error().ends_with("); start DBI's MTP responder and connect USB")) << r.error();
  }
}

TEST_F(StorageCommands, TheConfiguredSerialPicksTheConsole) {
  FakeMtpResponder other;
  other.set_serial("OTHER");
  other.add_storage("SD Card");
  console_.set_serial("XAW1");
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{other, console_});
  Config config = current_config(*state_);
  config.mtp_serial = "XAW1";
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  EXPECT_EQ(call_ok("storages").size(), 2u);
}

}  // namespace
}  // namespace quorvex::app
