#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "quorvex/jobs/job_context.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {

// A console with an SD card and an SD install storage, a temporary folder and a job.
class MtpFixture : public ::testing::Test {
 protected:
  MtpFixture() : sd_(console_.add_storage("SD Card")), install_(console_.add_storage("SD Card install")) {}

  const MtpConnection& conn() {
    if (!conn_) {
      auto opened = connect_mtp("");
      EXPECT_TRUE(opened) << opened.error().text();
      conn_.emplace(std::move(*opened));
    }
    return *conn_;
  }
  [[nodiscard]] std::uint64_t done() const { return job_.slot()->job.done_bytes; }
  [[nodiscard]] std::uint64_t total() const { return job_.slot()->job.total_bytes; }
  [[nodiscard]] std::string message() const { return job_.slot()->job.message; }
  // Cancels the job once the responder has moved this many bytes.
  void cancel_after(std::uint64_t bytes) {
    console_.on_transfer([this, bytes](std::uint64_t moved) {
      if (moved >= bytes) job_.request_cancel();
    });
  }

  testing::FakeMtpResponder console_;
  std::uint32_t sd_;
  std::uint32_t install_;
  testing::ScopedFakeMtp bus_{console_};
  testing::TempDir tmp_;
  JobContext job_ = JobContext::standalone(7, "upload", "test");
  std::optional<MtpConnection> conn_;
};

}  // namespace quorvex
