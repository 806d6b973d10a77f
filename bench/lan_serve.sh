#!/usr/bin/env bash
# Serves one 2 GiB file over loopback from the LAN install's file server and from nginx, in the same
# run, and prints our throughput over nginx's. Usage: bench/lan_serve.sh [BUILD_DIR] [RANGE_MIB] [ROUNDS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
range_mib=${2:-8}
rounds=${3:-3}
# shellcheck source=bench/lib/nginx.sh
source "$root/bench/lib/nginx.sh"

cmake --build "$build" --target bench_lan_serve >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/lan-serve-bench.XXXXXX")
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c $((2 * 1024 * 1024 * 1024)) /dev/urandom >"$work/www/game.nsp"
start_nginx "$work" 'sendfile on; tcp_nopush on; default_type application/octet-stream;'

"$build/bench/bench_lan_serve" "$work/www/game.nsp" "http://127.0.0.1:$nginx_port/game.nsp" "$range_mib" "$rounds"
