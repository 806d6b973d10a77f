#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/special_files.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::FakeMtpOp;
using quorvex::testing::FakeMtpResponder;
using quorvex::testing::ScopedFakeMtp;
using quorvex::testing::write_file;
using testing::AppFixture;

class LibraryCommand : public AppFixture {
 protected:
  LibraryCommand() {
    installed_ = console_.add_storage("Installed games");
    console_.add_file(installed_, "/Zelda [01007EF00011E000].nsp", "zz");
    console_.add_file(installed_, "/mario [0100000000010000].nsp", "m");
  }
  void SetUp() override {
    AppFixture::SetUp();
    Config config = current_config(*state_);
    config.covers_base = "https://covers.example/";
    ASSERT_TRUE(commit_config(*state_, config).has_value());
    write_file(downloads_dir() / "Game [0100ABCD00010000].nsp", "12345");
    write_file(downloads_dir() / "tool.nro", "n");
    write_file(downloads_dir() / "notes.txt", "t");
  }

  FakeMtpResponder console_;
  std::uint32_t installed_ = 0;
};

TEST_F(LibraryCommand, LocalReadsTheDownloadFolder) {
  ScopedFakeMtp bus(console_);
  CommandResult r = call("library", json{{"source", "local"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "[{\"name\":\"Game [0100ABCD00010000].nsp\",\"title_id\":\"0100abcd00010000\",\"size\":5,"
                "\"kind\":\"package\",\"format\":\"nsp\",\"location\":\"local\",\"path\":\"" +
                    (downloads_dir() / "Game [0100ABCD00010000].nsp").string() +
                    "\",\"cover\":\"https://covers.example/switch/repo/COV/0100ABCD00010000.JPG\"},"
                    "{\"name\":\"tool.nro\",\"title_id\":null,\"size\":1,\"kind\":\"homebrew\",\"format\":\"nro\","
                    "\"location\":\"local\",\"path\":\"" +
                    (downloads_dir() / "tool.nro").string() + "\",\"cover\":null}]");
  EXPECT_EQ(console_.calls(FakeMtpOp::Open), 0u);
}

// A FIFO that nobody writes, under a package's name, neither holds the listing nor shows in it.
TEST_F(LibraryCommand, LocalSkipsWhatIsNoRegularFile) {
  quorvex::testing::make_special_file(quorvex::testing::SpecialFile::Fifo, downloads_dir() / "pipe.nsp");
  quorvex::testing::make_special_file(quorvex::testing::SpecialFile::Folder, downloads_dir() / "folder.xci");
  json titles = call_ok("library", json{{"source", "local"}});
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]["name"], "Game [0100ABCD00010000].nsp");
  EXPECT_EQ(titles[1]["name"], "tool.nro");
}

TEST_F(LibraryCommand, AnyOtherSourceReadsTheConsole) {
  ScopedFakeMtp bus(console_);
  for (const char* source : {"installed", "Local", "local ", ""}) {
    json titles = call_ok("library", json{{"source", source}});
    ASSERT_EQ(titles.size(), 2u) << source;
    EXPECT_EQ(titles[0]["name"], "mario [0100000000010000].nsp");
    EXPECT_EQ(titles[0]["location"], "Installed games");
    EXPECT_EQ(titles[1]["kind"], "installed");
  }
  EXPECT_EQ(console_.open_sessions(), 0) << "each connection is closed before the answer";
}

TEST_F(LibraryCommand, ConsoleFailuresAreAnswered) {
  {
    ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
    CommandResult r = call("library", json{{"source", "installed"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("device required: no MTP responder found (")) << r.error();
  }
  FakeMtpResponder bare;
  bare.add_storage("SD Card");
  ScopedFakeMtp bus(bare);
  CommandResult r = call("library", json{{"source", "installed"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("device required: the responder has no ")) << r.error();
}

class InspectCommand : public AppFixture {};

TEST_F(InspectCommand, DescribesWholePackagesAndSplitParts) {
  auto dir = tmp_ / "pk";
  std::string pfs0 = "PFS0" + std::string(60, '\0');
  write_file(dir / "Game [0100ABCD00010000].nsp", pfs0);
  for (const char* part : {".00", ".01", ".02"}) write_file(dir / (std::string("Big.xci") + part), "p");
  write_file(dir / "Big.xci.04", "p");  // after a gap: not counted
  write_file(dir / "plain.bin", "x");

  std::string whole = (dir / "Game [0100ABCD00010000].nsp").string();
  CommandResult r = call("convert_inspect", json{{"path", whole}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "{\"path\":\"" + whole +
                    "\",\"name\":\"Game [0100ABCD00010000].nsp\",\"size\":64,\"format\":\"nsp\","
                    "\"title_id\":\"0100abcd00010000\",\"parts\":0,\"is_part\":false}");

  json part = call_ok("convert_inspect", json{{"path", (dir / "Big.xci.00").string()}});
  EXPECT_EQ(part["is_part"], true);
  EXPECT_EQ(part["parts"], 3);
  EXPECT_EQ(part["format"], "xci");
  EXPECT_EQ(part["title_id"], nullptr);

  json unknown = call_ok("convert_inspect", json{{"path", (dir / "plain.bin").string()}});
  EXPECT_EQ(unknown["format"], "unknown");

  CommandResult missing = call("convert_inspect", json{{"path", (dir / "none.nsp").string()}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "io: No such file or directory (os error 2)");

  // A FIFO that nobody writes would hold a plain open, and the command thread with it, for ever.
  const std::string pipe = (dir / "pipe.nsp").string();
  quorvex::testing::make_special_file(quorvex::testing::SpecialFile::Fifo, pipe);
  CommandResult fifo = call("convert_inspect", json{{"path", pipe}});
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error(), "invalid data: " + pipe + " is not a regular file");
}

}  // namespace
}  // namespace quorvex::app
