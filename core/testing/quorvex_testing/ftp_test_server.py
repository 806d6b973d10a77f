#!/usr/bin/python3
"""A real FTP server for the tests: serves one folder on a loopback address.

Prints the port it listens on as the first line of standard output, writes every command line it
receives to the --log file, and exits when standard input closes (its parent is gone) or on SIGTERM.
"""
import argparse
import logging
import os
import sys
import threading
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--password", action="append", default=[])
    parser.add_argument("--log")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

    authorizer = DummyAuthorizer()
    for user, password in zip(args.user, args.password):
        authorizer.add_user(user, password, args.root, perm="elradfmwMT")
    if args.anonymous:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # write access for anonymous is what the tests want
            authorizer.add_anonymous(args.root, perm="elradfmwMT")

    log = open(args.log, "a", encoding="utf-8") if args.log else None

    class Handler(FTPHandler):
        auth_failed_timeout = 0  # refused logins answer at once

        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write(line + "\n")
                log.flush()
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"

    server = FTPServer((args.bind, args.port), Handler)
    print(server.socket.getsockname()[1], flush=True)

    def exit_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=exit_when_parent_goes, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
