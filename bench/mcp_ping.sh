#!/usr/bin/env bash
# 5,000 sequential MCP pings, each on a new connection, against as many GETs of a small static file from
# nginx on loopback, in the same run; prints our requests per second over nginx's.
# Usage: bench/mcp_ping.sh [BUILD_DIR] [COUNT]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-5000}
# shellcheck source=bench/lib/nginx.sh
source "$root/bench/lib/nginx.sh"

cmake --build "$build" --target bench_mcp_ping >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/mcp-ping-bench.XXXXXX")
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
printf '{"ok":true,"server":"nginx"}' >"$work/www/health.json"
start_nginx "$work" 'default_type application/json;'

"$build/bench/bench_mcp_ping" "$nginx_port" /health.json "$count"
