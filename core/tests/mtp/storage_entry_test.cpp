#include "quorvex/mtp/storage_entry.hpp"

#include <gtest/gtest.h>

#include "quorvex/mtp/mtp_connection.hpp"

namespace quorvex {
namespace {

MtpStorage storage(std::uint32_t id, std::string description, std::uint16_t access) {
  MtpStorageInfo info;
  info.id = id;
  info.description = std::move(description);
  info.max_capacity = 1000;
  info.free_bytes = 400;
  info.access_capability = access;
  return MtpStorage{info, nullptr};
}

TEST(SummarizeStorages, KeepsOrderAndReadsAccessCapability) {
  const auto entries = summarize_storages({storage(0x10001, "SD Card", 0x0000), storage(0x20001, "Album", 0x0001),
                                           storage(0x30001, "Saves", 0x0002), storage(0x40001, "NAND install", 7)});
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (StorageEntry{0x10001, "SD Card", StorageKind::Sd, 400, 1000, true}));
  EXPECT_EQ(entries[1].kind, StorageKind::Album);
  EXPECT_FALSE(entries[1].writable);
  EXPECT_FALSE(entries[2].writable);
  EXPECT_EQ(entries[3].kind, StorageKind::NandInstall);
  EXPECT_FALSE(entries[3].writable);
}

TEST(WriteStoragesJson, EmptyList) {
  std::string out;
  write_storages_json({}, out);
  EXPECT_EQ(out, "[]");
}

TEST(WriteStoragesJson, KeysInOrderAndEscapedDescription) {
  std::string out;
  write_storages_json({StorageEntry{65537, "SD \"Card\"", StorageKind::Sd, 5, 10, true},
                       StorageEntry{131073, "Album\\", StorageKind::Album, 0, 0, false}},
                      out);
  EXPECT_EQ(out,
            R"([{"id":65537,"description":"SD \"Card\"","kind":"sd","free_bytes":5,"total_bytes":10,"writable":true},)"
            R"({"id":131073,"description":"Album\\","kind":"album","free_bytes":0,"total_bytes":0,"writable":false}])");
}

}  // namespace
}  // namespace quorvex
