#!/usr/bin/env python3
"""Static HTTPS servers on 127.0.0.1 for the Windows updater's TLS test.

Usage: https_server.py PORTS_FILE FOLDER PLAIN_URL CERT KEY [CERT KEY ...]

One listener per certificate pair, each on a free port, all serving FOLDER;
"/to-plain" answers with a redirect to PLAIN_URL. The ports go to PORTS_FILE
(one line, space-separated) once every listener is up.
"""
import functools
import http.server
import os
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    plain_url = ""

    def do_GET(self):
        if self.path == "/to-plain":
            self.send_response(302)
            self.send_header("Location", self.plain_url)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes are what part of the test is about


def main():
    ports_file, folder, plain_url = sys.argv[1:4]
    pairs = sys.argv[4:]
    Handler.plain_url = plain_url
    servers = []
    for cert, key in zip(pairs[0::2], pairs[1::2]):
        server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake runs in the request's thread, not in accept().
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        servers.append(server)
    with open(ports_file + ".part", "w") as out:
        out.write(" ".join(str(s.server_address[1]) for s in servers) + "\n")
    os.replace(ports_file + ".part", ports_file)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
