#include "quorvex/gameindex/store_download.hpp"

namespace quorvex {

const GameLink* choose_download_link(const GameHit& hit) {
  const GameLink* best = nullptr;
  std::size_t best_score = 0;
  for (const auto& link : hit.links) {
    if (link.url.empty() || link.linkType == "source") continue;
    // More supporting services always win; among equals any type wins over a direct link.
    std::size_t score = 10 * link.supportedBy.size() + (link.linkType == "ddl" ? 0 : 2);
    if (!best || score >= best_score) {
      best = &link;
      best_score = score;
    }
  }
  return best;
}

}  // namespace quorvex
