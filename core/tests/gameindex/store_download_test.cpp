#include <string>

#include <gtest/gtest.h>

#include "quorvex/gameindex/store_download.hpp"

namespace quorvex {
namespace {

std::string message_of(const JobContext& ctx) {
  std::lock_guard lock(ctx.slot()->mutex);
  return ctx.slot()->job.message;
}

TEST(RunStoreDownload, StatusLineNamesTheChosenLinkBeforeItIsResolved) {
  GameHit hit;
  hit.gameSlug = "zelda";
  hit.title = "Zelda";
  hit.links = {{"1", "direct", "https://d.example/z.nsp", "ddl", {}},
               {"2", "swarm", "magnet:?xt=urn:btih:A", "magnet", {}},
               {"3", "code", "https://code.example", "source", {"torbox", "realdebrid"}}};
  Config config;  // no debrid keys
  JobContext ctx = JobContext::standalone(3, "download", "zelda");
  auto saved = run_store_download(hit, config, ctx);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "torrent link needs a connected debrid account (Settings > Debrid)");
  EXPECT_EQ(message_of(ctx), "resolving via swarm (magnet)");

  hit.links = {{"1", "h", "", "magnet", {"torbox"}}};
  ctx = JobContext::standalone(4, "download", "zelda");
  saved = run_store_download(hit, config, ctx);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(),
            "not found: no download links for Zelda (set the game-search backend in Settings and refresh)");
  EXPECT_EQ(message_of(ctx), "");
}

}  // namespace
}  // namespace quorvex
