# shellcheck shell=bash
# nginx as a benchmark peer: one foreground process on a free loopback port, serving $work/www, with its
# logs and temporary files in $work. Source it, then:
#   start_nginx WORK 'EXTRA HTTP DIRECTIVES'   sets nginx_pid and nginx_port and waits until it answers
#   stop_nginx                                 ends it (call from the EXIT trap)
nginx_bin=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
nginx_pid=
nginx_port=

start_nginx() {
  local work=$1 extra=${2:-}
  mkdir -p "$work/www" "$work/temp"
  nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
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
  $extra
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
  "$nginx_bin" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    if curl -s -o /dev/null --noproxy '*' "http://127.0.0.1:$nginx_port/"; then return 0; fi
    sleep 0.05
  done
  echo "nginx did not answer on port $nginx_port" >&2
  return 1
}

stop_nginx() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
}
