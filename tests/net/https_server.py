#!/usr/bin/env python3
"""A local HTTPS server for the fetch tests, with a certificate from a throw-away CA.

Usage: https_server.py CERT KEY -- prints its port, then serves until killed."""
import datetime
import http.server
import json
import os
import ssl
import sys
import time
import urllib.parse

# A 1x1 red PNG.
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000d49444154789c63f8cfc0f01f00050001ff89993d1d0000000049454e44ae426082"
)
ICS = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Standup\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", ctype="text/calendar; charset=utf-8", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p.startswith("/v1/organizations/analytics/cost?"):
            return self.anthropic()
        if p.startswith("/v1/organization/costs?"):
            return self.openai()
        if p == "/cal.ics":
            self.send(200, ICS, extra=[("X-Seen-Agent", self.headers.get("User-Agent", ""))])
        elif p == "/agent":
            self.send(200, ("BEGIN:VCALENDAR " + self.headers.get("User-Agent", "")).encode())
        elif p == "/empty":
            self.send_response(204)
            self.end_headers()
        elif p == "/missing":
            self.send(404, b"not here", "text/plain")
        elif p == "/login":
            self.send(200, b"<html><body>Sign in</body></html>", "text/html")
        elif p == "/preamble":
            self.send(200, b"garbage first\r\n" + ICS)
        elif p == "/big":
            self.send(200, b"BEGIN:VCALENDAR\r\n" + b"X" * (9 * 1024 * 1024))
        elif p == "/exact":
            head = b"BEGIN:VCALENDAR\r\n"
            self.send(200, head + b"X" * (8 * 1024 * 1024 - len(head)))
        elif p == "/redirect":
            self.send(302, b"", extra=[("Location", "/cal.ics")])
        elif p == "/to-http":
            self.send(302, b"", extra=[("Location", "http://127.0.0.1:9/cal.ics")])
        elif p == "/latin1":
            self.send(200, "BEGIN:VCALENDAR\r\nSUMMARY:Caf\u00e9\r\n".encode("latin-1"), "text/calendar; charset=ISO-8859-1")
        elif p == "/many":
            self.send(200, many_events())
        elif p.startswith("/feeds/") and p[7:].isalnum():
            # Calendars a test wrote beside the server's certificate.
            try:
                with open(os.path.join(os.path.dirname(sys.argv[1]), "feeds", p[7:]), "rb") as f:
                    self.send(200, f.read())
            except OSError:
                self.send(404, b"", "text/plain")
        elif p == "/art.png":
            self.send(200, PNG, "image/png")
        elif p == "/art-untyped":
            self.send(200, PNG, "application/octet-stream")
        elif p == "/hang":
            time.sleep(3600)
        else:
            self.send(404, b"", "text/plain")


    # The providers' cost reports. The key chooses the answer; a request that is not made as the
    # providers document it gets 400.
    def month_start(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        return now.replace(day=1, hour=0, minute=0, second=0, microsecond=0)

    def json(self, status, value):
        self.send(status, json.dumps(value).encode(), "application/json")

    def common(self, key):
        if key.endswith("-401"):
            return self.json(401, {"error": {"type": "authentication_error"}}) or True
        if key.endswith("-html"):
            return self.send(200, b"<html><body>Proxy error</body></html>", "text/html") or True
        if key.endswith("-elsewhere"):
            return self.send(307, b"", extra=[("Location", "https://localhost:1/steal")]) or True
        return False

    def anthropic(self):
        url = urllib.parse.urlsplit(self.path)
        key = self.headers.get("x-api-key", "")
        want = "starting_at=" + self.month_start().strftime("%Y-%m-%dT%H:%M:%SZ")
        if (url.query != want or self.headers.get("anthropic-version") != "2026-10-21"
                or self.headers.get("anthropic-beta") != "analytics-usage-cost-2026-08-24"):
            return self.json(400, {"error": "bad request", "query": url.query})
        if self.common(key):
            return
        self.json(200, {
            "data": [
                {"cost": {"amount": "1234.5", "currency": "USD"}},
                {"cost": {"amount": "100"}},
                {"cost": {"amount": 999}},
                {"cost": {"amount": "12abc"}},
                {"cost": None},
                "odd",
            ],
            "data_refreshed_at": "2026-05-17T08:00:00Z",
        })

    def openai(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        auth = self.headers.get("Authorization", "")
        key = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        if (q.get("start_time") != [str(int(self.month_start().timestamp()))] or q.get("limit") != ["31"]
                or not key):
            return self.json(400, {"error": "bad request", "query": url.query})
        if self.common(key):
            return
        # Pages carry 1, 10, 100, 1000 and 10000 dollars: the sum tells which were asked for. The
        # second page's cursor has characters that must arrive as they were sent.
        cursors = [None, "pg 2&limit=1#x/y", "p3", "p4", "p5"]
        page = q.get("page", [None])
        if len(page) != 1 or page[0] not in cursors:
            return self.json(400, {"error": "unknown page", "page": page})
        i = cursors.index(page[0])
        self.json(200, {
            "data": [
                {"results": [{"amount": {"value": 10 ** i, "currency": "usd"}}, {"amount": {"value": "5"}}]},
                {"results": "none"},
            ],
            "has_more": True,
            "next_page": cursors[i + 1] if i + 1 < len(cursors) else "p6",
        })


def many_events():
    """Just under the 8 MB limit: a long feed of meetings over the next days, each with notes."""
    start = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=2)
    notes = "Agenda: " + "review the numbers, " * 16
    parts = [b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"]
    size, i = 0, 0
    while size < 7_800_000:
        at = (start + datetime.timedelta(minutes=7 * i)).strftime("%Y%m%dT%H%M%SZ")
        ev = f"BEGIN:VEVENT\r\nUID:m{i}\r\nDTSTART:{at}\r\nDURATION:PT30M\r\nSUMMARY:Meeting {i}\r\nDESCRIPTION:{notes}\r\nEND:VEVENT\r\n".encode()
        parts.append(ev)
        size += len(ev)
        i += 1
    parts.append(b"END:VCALENDAR\r\n")
    return b"".join(parts)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
