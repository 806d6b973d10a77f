#!/usr/bin/env bash
# Serves one 2 GiB file over loopback from the LAN install's file server and from nginx, in the same
# run, and prints our throughput over nginx's for each case. Usage: bench/lan_serve.sh [BUILD_DIR] [ROUNDS]
# nginx is a benchmark-only package: the bootstrap's bench group installs it (no service is left running);
# this script runs it as a foreground process of its own with a temporary configuration.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}

"$root/scripts/bootstrap" bench
nginx_bin=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
cmake --build "$build" --target bench_lan_serve bench_http_get_client >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/lan-serve-bench.XXXXXX")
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
head -c $((2 * 1024 * 1024 * 1024)) /dev/urandom >"$work/www/game.nsp"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# One foreground process, logs and temporary files in the work folder.
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"$nginx_bin" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  if curl -s -o /dev/null --noproxy '*' "http://127.0.0.1:$port/"; then break; fi
  sleep 0.05
done

"$build/bench/bench_lan_serve" "$work/www/game.nsp" "http://127.0.0.1:$port/game.nsp" "$rounds"
