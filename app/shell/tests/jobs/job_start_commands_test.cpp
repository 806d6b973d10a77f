#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/mtp/mtp_lock.hpp"
#include "quorvex_testing/fake_lan_console.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/http_fetch.hpp"
#include "quorvex_testing/special_files.hpp"

namespace quorvex::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quorvex::testing::FakeMtpOp;
using quorvex::testing::FakeMtpResponder;
using quorvex::testing::pattern_bytes;
using quorvex::testing::read_file;
using quorvex::testing::ScopedFakeMtp;
using quorvex::testing::write_file;

using testing::AppFixture;
using Progress = std::pair<std::uint64_t, std::uint64_t>;

// One mebibyte, the unit for split sizes and payloads; for example 2 * mib + mib / 2 is 2621440
// bytes.
constexpr std::uint64_t mib = 1048576;

// Jobs started through the commands, doing their real work on real files and the in-memory console.
class JobStartCommands : public AppFixture {
 protected:
  // Two storages are added so uploads and installs can target them. A 256 KiB piece size makes a 1
  // MiB transfer take four pieces, so the on_transfer hooks see intermediate counts to act on.
  JobStartCommands() {
    sd_ = console_.add_storage("SD Card");
    sd_install_ = console_.add_storage("SD Card install");
    console_.set_piece_size(256 * 1024);
  }

  // Expects the command to succeed and answer a job id. A non-integer answer records a failure and
  // yields 0, so the test still runs on to its later checks.
  std::uint64_t start_job(std::string_view name, const json& args) {
    json id = call_ok(name, args);
    EXPECT_TRUE(id.is_number_unsigned()) << name << " answered " << id.dump();
    return id.is_number_unsigned() ? id.get<std::uint64_t>() : 0;
  }

  std::vector<json> job_events(std::uint64_t id) {
    std::vector<json> out;
    for (auto& e : shell_->events_named("job://job")) {
      json job = json::parse(e.payload);
      if (job["id"] == id) out.push_back(job);
    }
    return out;
  }

  // The job's one "job://job"; fails the test when none arrives in time.
  json wait_end(std::uint64_t id, std::chrono::milliseconds timeout = 20s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms and returns the first matching event, so a second end event would go
    // unnoticed here; tests that care count job_events themselves.
    while (std::chrono::steady_clock::now() < until) {
      auto ended = job_events(id);
      if (!ended.empty()) return ended.front();
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "job " << id << " never ended";
    // On timeout the job is cancelled so it stops running. The null json returned makes the
    // caller's field comparisons fail.
    state_->jobs.cancel_job(id);
    return json();
  }

  // (done, total) of every "job://progress" of the job, in order.
  std::vector<Progress> progress_of(std::uint64_t id) {
    std::vector<Progress> out;
    for (auto& e : shell_->events_named("job://progress")) {
      json p = json::parse(e.payload);
      // The json "done" and "total" values convert into the two uint64_t halves of Progress.
      if (p["id"] == id) out.emplace_back(p["done"], p["total"]);
    }
    return out;
  }

  // Reads the job from the "jobs" command's answer rather than from the state directly, so the
  // command's view of the job is what gets checked.
  json listed(std::uint64_t id) {
    for (auto& job : call_ok("jobs"))
      if (job["id"] == id) return job;
    ADD_FAILURE() << "job " << id << " is not listed";
    return json();
  }

  // Sends a partial settings patch through config_set; the answer is discarded.
  void set_config(const json& patch) { (void)call_ok("config_set", json{{"patch", patch}}); }

  // Ends every job still running so none outlives the fixture's folders.
  void TearDown() override {
    // Only Running jobs are cancelled. wait_end then blocks on each one's end event, so no worker
    // still touches files_ when the fixture is destroyed.
    for (auto& job : state_->jobs.list_jobs())
      if (job.state == JobState::Running) {
        state_->jobs.cancel_job(job.id);
        (void)wait_end(job.id);
      }
  }

  // In-memory MTP console; tests put it on the bus with ScopedFakeMtp when a job needs it.
  FakeMtpResponder console_;
  // Storage id returned by add_storage in the constructor; the upload and download tests read and
  // write files under it.
  std::uint32_t sd_ = 0;
  std::uint32_t sd_install_ = 0;
  // Local folder for the files the jobs read and write. Declared last, so it is destroyed first
  // among the members, after TearDown has ended the jobs.
  quorvex::testing::TempDir files_;
};

// With a 1 MiB split size, 2.5 MiB splits into .00 and .01 of 1 MiB each and .02 of 0.5 MiB, and
// the source stays. Merging from the base name then rebuilds the same bytes.
TEST_F(JobStartCommands, SplitThenMergeGivesBackTheSameBytes) {
  const std::string original = pattern_bytes(2 * mib + mib / 2, 3);
  write_file(files_ / "game.nsp", original);
  set_config({{"split_bytes", mib}});

  const std::uint64_t split = start_job("convert_split", {{"path", (files_ / "game.nsp").string()}});
  json ended = wait_end(split);
  EXPECT_EQ(ended["state"], "done");
  EXPECT_EQ(ended["kind"], "split");
  EXPECT_EQ(ended["label"], "game.nsp");
  EXPECT_EQ(ended["done_bytes"], original.size());
  EXPECT_FALSE(ended["finished_at"].is_null());
  EXPECT_EQ(read_file(files_ / "game.nsp.00"), original.substr(0, mib));
  EXPECT_EQ(read_file(files_ / "game.nsp.01"), original.substr(mib, mib));
  EXPECT_EQ(read_file(files_ / "game.nsp.02"), original.substr(2 * mib));
  EXPECT_TRUE(fs::exists(files_ / "game.nsp"));
  auto progress = progress_of(split);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (Progress{original.size(), original.size()}));

  const std::uint64_t merge =
      start_job("convert_merge", {{"base", (files_ / "game.nsp").string()}, {"out", (files_ / "joined.nsp").string()}});
  // Ids are handed out in sequence, so the merge gets the split's id plus one.
  EXPECT_EQ(merge, split + 1);
  ended = wait_end(merge);
  EXPECT_EQ(ended["state"], "done") << ended["message"];
  EXPECT_EQ(ended["label"], "game.nsp");  // from base, not out
  EXPECT_TRUE(read_file(files_ / "joined.nsp") == original);
  // A merge that is done leaves no out + ".part" file behind.
  EXPECT_FALSE(fs::exists(files_ / "joined.nsp.part"));
  EXPECT_EQ(progress_of(merge).back().first, original.size());

  // One end event per job, nothing at submit.
  EXPECT_EQ(shell_->events_named("job://job").size(), 2u);
}

// A job that ends at once still reports only after its command's answer is sent on: the answer's
// sender holds the outcome until then.
TEST_F(JobStartCommands, JobsStartOnlyOnceTheAnswerIsSentOn) {
  // Split size 2 on a 3-byte file gives the parts "ab" and "c".
  write_file(files_ / "small.nsp", "abc");
  set_config({{"split_bytes", 2}});
  // dispatch_command is called directly instead of call, so the test keeps the outcome and its
  // jobs handle. The job is listed as running but sends nothing until release().
  DispatchOutcome outcome = dispatch_command(*state_, "convert_split", {{"path", (files_ / "small.nsp").string()}});
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error();
  const std::uint64_t id = json::parse(*outcome.result).get<std::uint64_t>();
  std::this_thread::sleep_for(50ms);  // time enough for a job let go by mistake to end
  EXPECT_TRUE(job_events(id).empty());
  EXPECT_TRUE(progress_of(id).empty());
  EXPECT_EQ(listed(id)["state"], "running");

  outcome.jobs.release();
  EXPECT_EQ(wait_end(id)["state"], "done");
  EXPECT_EQ(read_file(files_ / "small.nsp.01"), "c");
}

TEST_F(JobStartCommands, WorkThatFailsEndsTheJobWithItsError) {
  write_file(files_ / "game.nsp", "abc");
  // A split size of 0 fails inside the split job. The merge case fails because none.nsp has no
  // parts.
  set_config({{"split_bytes", 0}});
  struct Case {
    const char* command;
    json args;
    const char* message;
  } cases[] = {
      {"convert_split", {{"path", (files_ / "game.nsp").string()}}, "invalid data: split size must be greater than zero"},
      {"convert_merge", {{"base", (files_ / "none.nsp").string()}, {"out", (files_ / "o.nsp").string()}},
       "invalid data: no split parts to merge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Both commands still answer an id; the failure shows only in the end event.
    json ended = wait_end(start_job(c.command, c.args));
    EXPECT_EQ(ended["state"], "failed");
    // The end event's message carries the error text, kind prefix included.
    EXPECT_EQ(ended["message"], c.message);
  }
}

// The jobs refuse, and end at once, rather than write over, remove or wait on a file they did not make.
TEST_F(JobStartCommands, SplitAndMergeJobsLeaveOtherFilesAsTheyWere) {
  set_config({{"split_bytes", mib}});
  write_file(files_ / "victim.nsp", pattern_bytes(3 * mib, 1));
  write_file(files_ / "victim.nsp.00", "an unrelated file");
  quorvex::testing::make_special_file(quorvex::testing::SpecialFile::Fifo, files_ / "p.nsp");
  fs::create_directory(files_ / "dir.nsp");
  write_file(files_ / "dir.nsp.00", "not made by a split of the folder");
  write_file(files_ / "g.nsp.00", "part");
  write_file(files_ / "out.nsp.part", "someone's half-written file");
  // Taken before any job runs. Every refusal must leave the folder identical, including the fifo,
  // the subfolder, the unrelated .00 file and the half-written .part file.
  const auto before = quorvex::testing::folder_snapshot(files_.path());
  const std::string dir = files_.path().string();
  // out.nsp.part is 27 bytes, while the only part, g.nsp.00, holds 4. The merge therefore refuses
  // to take it over. A merge into dir.nsp is refused because that path is a folder.
  struct Case {
    const char* command;
    json args;
    std::string message;
  } cases[] = {
      {"convert_split", {{"path", dir + "/victim.nsp"}},
       "invalid data: " + dir + "/victim.nsp.00 already exists; remove or merge the existing parts first"},
      {"convert_split", {{"path", dir + "/p.nsp"}}, "invalid data: " + dir + "/p.nsp is not a regular file"},
      {"convert_split", {{"path", dir + "/dir.nsp"}}, "invalid data: " + dir + "/dir.nsp is not a regular file"},
      {"convert_merge", {{"base", dir + "/g.nsp"}, {"out", dir + "/out.nsp"}},
       "invalid data: " + dir + "/out.nsp.part already exists and is larger than the parts together (27 bytes, " +
           "the parts hold 4): if no merge into " + dir + "/out.nsp is still running, remove it"},
      {"convert_merge", {{"base", dir + "/g.nsp"}, {"out", dir + "/dir.nsp"}},
       "invalid data: " + dir + "/dir.nsp is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    json ended = wait_end(start_job(c.command, c.args));
    EXPECT_EQ(ended["state"], "failed");
    EXPECT_EQ(ended["message"], c.message);
  }
  EXPECT_EQ(quorvex::testing::folder_snapshot(files_.path()), before);
}

// Calls refused by argument checking answer an error instead of an id, add no job and never open
// the console. The id counter does not move either, so the next accepted job gets first + 1.
TEST_F(JobStartCommands, RefusedCallsTakeNoIdAndStartNothing) {
  ScopedFakeMtp bus(console_);
  // This merge is accepted and fails inside its job. It adds the one listed job and fixes the id
  // to count from.
  const std::uint64_t first = start_job("convert_merge", {{"base", (files_ / "x").string()}, {"out", "y"}});
  (void)wait_end(first);
  // An install target must match exactly: "SD" and " sd" are refused. The storage errors show the
  // name lower-cased, as 'usb' for "USB". Key names are exact too, so local_dir does not stand for
  // localDir.
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"install_path", {{"path", "/g.nsp"}, {"via", "SD"}}, "invalid data: unknown target SD"},
      {"install_path", {{"path", "/g.nsp"}, {"via", " sd"}}, "invalid data: unknown target  sd"},
      {"install_path", {{"path", "/g.nsp"}, {"via", "usb"}}, "invalid data: unknown target usb"},
      {"upload_local", {{"local", "/a"}, {"storage", "USB"}, {"dir", "/"}}, "invalid data: unknown storage 'usb'"},
      {"upload_local", {{"local", "/a"}, {"storage", "other"}, {"dir", "/"}}, "invalid data: unknown storage 'other'"},
      {"download_remote", {{"storage", "flash"}, {"path", "/a"}, {"localDir", "/tmp"}},
       "invalid data: unknown storage 'flash'"},
      {"download_remote", {{"storage", "sd"}, {"path", "/a"}, {"local_dir", "/tmp"}},
       "invalid args `localDir` for command `download_remote`: command download_remote missing required key localDir"},
      {"install_path", {{"path", 3}}, "invalid args `path` for command `install_path`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    CommandResult r = call(c.command, c.args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  // Only the first job is listed.
  EXPECT_EQ(call_ok("jobs").size(), 1u);
  EXPECT_EQ(console_.calls(FakeMtpOp::Open), 0u);
  const std::uint64_t next = start_job("convert_merge", {{"base", (files_ / "x").string()}, {"out", "y"}});
  EXPECT_EQ(next, first + 1);
}

TEST_F(JobStartCommands, LabelsComeFromThePathsAsGiven) {
  // The label is fixed at submit and is the same in the end event. install and upload drop a
  // trailing slash, so "/games/" gives "games". download_remote and convert_merge give an empty
  // label for a path ending in a slash, and "/" and ".." give an empty label too.
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});  // no console: the console jobs fail at once
  struct Case {
    const char* command;
    json args;
    const char* kind;
    const char* label;
  } cases[] = {
      {"install_path", {{"path", "/games/Foo [0100ABCD00000000].nsp"}, {"via", nullptr}}, "install",
       "Foo [0100ABCD00000000].nsp"},
      {"install_path", {{"path", "/games/"}}, "install", "games"},
      {"download_push", {{"path", "/"}}, "install", ""},
      {"upload_local", {{"local", "/home/u/Games/"}, {"storage", " Install "}, {"dir", "/"}}, "upload", "Games"},
      {"upload_local", {{"local", "/home/u/.."}, {"storage", "sd"}, {"dir", "/"}}, "upload", ""},
      {"download_remote", {{"storage", "sd"}, {"path", "/switch/"}, {"localDir", (files_ / "d").string()}}, "download", ""},
      {"download_remote", {{"storage", "sd"}, {"path", "app.nro"}, {"localDir", (files_ / "d").string()}}, "download",
       "app.nro"},
      {"convert_split", {{"path", "game.nsp"}}, "split", "game.nsp"},
      {"convert_merge", {{"base", "/dl/a/"}, {"out", "/dl/o"}}, "merge", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::uint64_t id = start_job(c.command, c.args);
    json job = listed(id);
    EXPECT_EQ(job["kind"], c.kind);
    EXPECT_EQ(job["label"], c.label);
    EXPECT_EQ(wait_end(id)["label"], c.label);
  }
}

// Both uploads queue on mtp_lock behind the connection the test holds. Once it is released, they
// must take the console one at a time.
TEST_F(JobStartCommands, TwoUploadsRunTogetherButTransferOneAfterTheOther) {
  ScopedFakeMtp bus(console_);
  const std::string a = pattern_bytes(2 * mib, 1);
  const std::string b = pattern_bytes(mib + 7, 2);
  write_file(files_ / "a.nsp", a);
  write_file(files_ / "b.nsp", b);

  // The console's own count of bytes moved in the send under way, after every piece.
  std::mutex moved_mutex;
  std::vector<std::uint64_t> moved;
  // The fake console calls this with its running byte count after each piece, possibly from job
  // threads, so the vector is guarded by the mutex.
  console_.on_transfer([&](std::uint64_t bytes) {
    std::lock_guard lock(moved_mutex);
    moved.push_back(bytes);
  });

  // Opened by the test so both jobs have to wait on mtp_lock; the loop below spins until both are
  // queued.
  std::optional<MtpConnection> held;
  {
    auto opened = connect_mtp("");
    ASSERT_TRUE(opened) << opened.error().text();
    held.emplace(std::move(*opened));
  }
  const std::uint64_t first = start_job("upload_local", {{"local", (files_ / "a.nsp").string()}, {"storage", "sd"}, {"dir", "/up"}});
  const std::uint64_t second = start_job("upload_local", {{"local", (files_ / "b.nsp").string()}, {"storage", "sd"}, {"dir", "/up"}});
  while (mtp_lock().waiters() < 2) std::this_thread::sleep_for(1ms);
  // Waiting for the console is running, as far as the page can tell.
  EXPECT_EQ(listed(first)["state"], "running");
  EXPECT_EQ(listed(second)["state"], "running");
  // The settings change after submit reaches neither job.
  set_config({{"mtp_serial", "SOMEONE-ELSE"}});
  // Dropping the test's connection lets the first waiter in.
  held.reset();

  json end_a = wait_end(first);
  json end_b = wait_end(second);
  EXPECT_EQ(end_a["state"], "done") << end_a["message"];
  EXPECT_EQ(end_b["state"], "done") << end_b["message"];
  // The end message names the file and the target storage.
  EXPECT_EQ(end_a["message"], "uploading a.nsp to SD card");
  EXPECT_TRUE(console_.read(sd_, "/up/a.nsp") == a);
  EXPECT_TRUE(console_.read(sd_, "/up/b.nsp") == b);

  // One send ran to its end before the other began: they never shared the connection. The
  // console tells, not the events: progress is paced, so a job's held last figures may go out
  // after the next job's first ones.
  std::vector<std::uint64_t> sends;  // bytes at the end of each run of growing counts
  {
    std::lock_guard lock(moved_mutex);
    for (std::size_t i = 0; i < moved.size(); ++i) {
      // A count that does not grow marks the start of a new send, so each kept value is the last
      // count of one send. Strictly sequential sends give exactly two totals.
      if (i + 1 == moved.size() || moved[i + 1] <= moved[i]) sends.push_back(moved[i]);
    }
  }
  // Sorted because either upload may win the lock first. b at 1 MiB + 7 sorts before a at 2 MiB.
  std::ranges::sort(sends);
  EXPECT_EQ(sends, (std::vector<std::uint64_t>{b.size(), a.size()}));
  EXPECT_EQ(progress_of(first).back(), (Progress{a.size(), a.size()}));
  EXPECT_EQ(progress_of(second).back(), (Progress{b.size(), b.size()}));
}

TEST_F(JobStartCommands, ConsoleDownloadMakesTheFolderAndWritesTheFile) {
  const std::string nro = pattern_bytes(mib + 100, 4);
  console_.add_file(sd_, "/switch/app.nro", nro);
  ScopedFakeMtp bus(console_);
  // Neither level of this folder exists yet; the download creates both.
  const fs::path into = files_ / "new" / "deeper";
  const std::uint64_t id =
      start_job("download_remote", {{"storage", "SD"}, {"path", "/switch/app.nro"}, {"localDir", into.string()}});
  json ended = wait_end(id);
  EXPECT_EQ(ended["state"], "done") << ended["message"];
  EXPECT_EQ(ended["label"], "app.nro");
  EXPECT_TRUE(read_file(into / "app.nro") == nro);
  EXPECT_EQ(progress_of(id).back(), (Progress{nro.size(), nro.size()}));
}

// Each transfer is cancelled from the console's piece hook once at least 1 MiB of the 4 MiB has
// moved.
TEST_F(JobStartCommands, CancelInTheMiddleOfAConsoleTransfer) {
  const std::string big = pattern_bytes(4 * mib, 5);
  write_file(files_ / "big.nsp", big);
  console_.add_file(sd_, "/big.nsp", big);
  ScopedFakeMtp bus(console_);
  std::atomic<std::uint64_t> cancel_id{0};
  console_.on_transfer([&](std::uint64_t moved) {
    // cancel_id stays 0 until the job's id is known, and 0 means no cancel.
    if (moved >= mib && cancel_id.load() != 0) state_->jobs.cancel_job(cancel_id.load());
  });
  struct Case {
    const char* command;
    json args;
    fs::path left_over;
  } cases[] = {
      {"upload_local", {{"local", (files_ / "big.nsp").string()}, {"storage", "sd"}, {"dir", "/in"}}, {}},
      {"download_remote", {{"storage", "sd"}, {"path", "/big.nsp"}, {"localDir", (files_ / "got").string()}},
       files_ / "got" / "big.nsp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Held until the id is known, so the cancel cannot miss the transfer.
    auto held = connect_mtp("");
    ASSERT_TRUE(held);
    const std::uint64_t id = start_job(c.command, c.args);
    cancel_id = id;
    { auto release = std::move(*held); }
    json ended = wait_end(id);
    // Reset before the next case so the hook cannot cancel anything while it sets up.
    cancel_id = 0;
    EXPECT_EQ(ended["state"], "cancelled");
    EXPECT_LT(ended["done_bytes"].get<std::uint64_t>(), big.size());
    // Cancelling still gives exactly one end event.
    EXPECT_EQ(job_events(id).size(), 1u);
    // A cancelled download leaves neither the file nor its .part. The upload case has no local
    // leftover; its console side is checked after the loop.
    if (!c.left_over.empty()) {
      EXPECT_FALSE(fs::exists(c.left_over));
      EXPECT_FALSE(fs::exists(c.left_over.string() + ".part"));
    }
  }
  // The cancelled upload left no file on the SD storage.
  EXPECT_EQ(console_.read(sd_, "/in/big.nsp"), std::nullopt);
}

// A job still queued on mtp_lock, once cancelled, ends with an empty message. It never opens the
// console and leaves no waiter behind.
TEST_F(JobStartCommands, CancelWhileWaitingForTheConsoleEndsTheJobWithoutOpeningIt) {
  write_file(files_ / "a.nsp", "bytes");
  ScopedFakeMtp bus(console_);
  auto held = connect_mtp("");
  ASSERT_TRUE(held);
  // Counted after the test's own connection is open, so any further Open would be the job's.
  const std::size_t opens = console_.calls(FakeMtpOp::Open);
  const std::uint64_t id = start_job("upload_local", {{"local", (files_ / "a.nsp").string()}, {"storage", "sd"}, {"dir", "/"}});
  while (mtp_lock().waiters() < 1) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(call_ok("job_cancel", {{"id", id}}), true);
  json ended = wait_end(id, 5s);
  EXPECT_EQ(ended["state"], "cancelled");
  EXPECT_EQ(ended["message"], "");
  EXPECT_EQ(console_.calls(FakeMtpOp::Open), opens);
  EXPECT_EQ(mtp_lock().waiters(), 0u);
}

TEST_F(JobStartCommands, InstallsGoByTheViaOrTheSettingsCopy) {
  const std::string game = pattern_bytes(mib + 3, 6);
  write_file(files_ / "game.nsp", game);
  ScopedFakeMtp bus(console_);
  // Gives the settings' nand target a storage to install to.
  console_.add_storage("NAND install");
  set_config({{"install_target", "nand"}});

  // via wins over the settings; no via uses them.
  json ended = wait_end(start_job("install_path", {{"path", (files_ / "game.nsp").string()}, {"via", "sd"}}));
  EXPECT_EQ(ended["state"], "done") << ended["message"];
  // The via "sd" install lands on the "SD Card install" storage, not the settings' NAND one.
  EXPECT_TRUE(console_.read(sd_install_, "/game.nsp") == game);

  ended = wait_end(start_job("download_push", {{"path", (files_ / "game.nsp").string()}}));
  EXPECT_EQ(ended["state"], "done") << ended["message"];
  EXPECT_EQ(ended["kind"], "install");
}

class LanInstallJob : public JobStartCommands {
 protected:
  void SetUp() override {
    JobStartCommands::SetUp();
    state_->install_transports.lan.local_address = "127.0.0.1";
    state_->install_transports.lan.server.bind_address = "127.0.0.1";
    state_->install_transports.lan.link_read_timeout = 100ms;
    state_->install_transports.lan_port = lan_console_.port();
    (void)call_ok("host_add", {{"host", {{"id", "x"}, {"name", "console"}, {"addr", "127.0.0.1"}}}});
    write_file(files_ / "game.nsp", game_);
  }

  quorvex::testing::FakeLanConsole lan_console_;
  std::string game_ = pattern_bytes(mib + 11, 7);
};

// The job sends the fake console one URL, then serves the package over HTTP; fetching that URL
// must return the whole file.
TEST_F(LanInstallJob, TheConsoleFetchesThePackageFromTheJob) {
  const std::uint64_t id = start_job("install_path", {{"path", (files_ / "game.nsp").string()}, {"via", "network"}});
  auto urls = lan_console_.accept_url_list();
  ASSERT_TRUE(urls);
  ASSERT_EQ(urls->size(), 1u);
  auto fetched = quorvex::testing::http_fetch(urls->front());
  EXPECT_EQ(fetched.status, 200) << fetched.error;
  EXPECT_TRUE(fetched.body == game_);
  // Closing the link from the console's side lets the job end as done.
  lan_console_.close_link();
  json ended = wait_end(id);
  EXPECT_EQ(ended["state"], "done") << ended["message"];
  EXPECT_EQ(ended["message"], "sending 1 URL(s) to 127.0.0.1:" + std::to_string(lan_console_.port()));
  EXPECT_FALSE(progress_of(id).empty());
}

// A ranged fetch of the first 100 bytes answers 206 while the job still serves. job_cancel then
// ends it as cancelled, with exactly one end event.
TEST_F(LanInstallJob, CancelWhileTheConsoleInstalls) {
  const std::uint64_t id = start_job("install_path", {{"path", (files_ / "game.nsp").string()}, {"via", "network"}});
  auto urls = lan_console_.accept_url_list();
  ASSERT_TRUE(urls);
  auto part = quorvex::testing::http_fetch(urls->front(), quorvex::testing::ranged("0-99"));
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(call_ok("job_cancel", {{"id", id}}), true);
  json ended = wait_end(id, 5s);
  EXPECT_EQ(ended["state"], "cancelled");
  EXPECT_EQ(job_events(id).size(), 1u);
}

}  // namespace
}  // namespace quorvex::app
