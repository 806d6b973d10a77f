#!/usr/bin/env bash
# 5,000 sequential MCP pings, each on a new connection, against as many GETs of a small static file from
# nginx on loopback, in the same run; prints our requests per second over nginx's.
# Usage: bench/mcp_ping.sh [BUILD_DIR] [COUNT]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-5000}
nginx_bin=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}

cmake --build "$build" --target bench_mcp_ping >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/mcp-ping-bench.XXXXXX")
nginx_pid=
cleanup() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/temp"
printf '{"ok":true,"server":"nginx"}' >"$work/www/health.json"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# One foreground process, logs and temporary files in the work folder.
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"$nginx_bin" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  if curl -s -o /dev/null --noproxy '*' "http://127.0.0.1:$port/health.json"; then break; fi
  sleep 0.05
done

"$build/bench/bench_mcp_ping" "$port" /health.json "$count"
