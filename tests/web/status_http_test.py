#!/usr/bin/env python3
"""The launcher's status page over plain HTTP, against the real program with
Python test nodes: the status is the one `HVLAUNCH --status --json` gives,
nothing but GET and HEAD of the two paths is served, an oversized request and
an idle crowd cost the launcher nothing, and a port that is taken is one
console line and a launcher that runs on.

    status_http_test.py --bin BUILD/bin
"""

import argparse
import json
import os
import socket
import sys
import time
import unittest

import hvweb

BIN = None


def open_fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class StatusOverHttp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.launcher = hvweb.Launcher(BIN, nodes=(1, 2))
        cls.url = cls.launcher.url()
        cls.json_url = cls.url + "status.json"
        if not hvweb.wait_for(lambda: cls.status()["calls"]["total"] == 2):
            raise AssertionError("the nodes did not call:\n" + cls.launcher.console())

    @classmethod
    def tearDownClass(cls):
        code = cls.launcher.stop()
        if code != 0:
            raise AssertionError("the launcher ended with %s" % code)

    @classmethod
    def status(cls):
        code, headers, body = hvweb.get(cls.json_url)
        assert code == 200 and headers["Content-Type"] == "application/json", (code, headers)
        return json.loads(body)

    def test_the_status_is_the_launchers_own(self):
        self.assertTrue(self.url.startswith("http://127.0.0.1:%d/" % self.launcher.port), self.url)
        ours, theirs = self.status(), self.launcher.status_json()
        # The same writer: equal but for what moves on by itself.
        for s in (ours, theirs):
            s.pop("load")
            for node in s["nodes"]:
                node.pop("minutes")
        self.assertEqual(ours, theirs)
        self.assertEqual([(n["node"], n["running"]) for n in ours["nodes"]], [(1, True), (2, True)])
        self.assertEqual(ours["nodes"][1]["caption"], "Python caller")  # node 1 is the other tests' to change

    def test_only_get_and_head_of_the_two_paths(self):
        page = hvweb.get(self.url)
        self.assertEqual(page[0], 200)
        self.assertIn(b"<title>Harborvue: who is online</title>", page[2])
        head = hvweb.get(self.url, "HEAD")
        self.assertEqual((head[0], head[1]["Content-Length"], head[2]), (200, str(len(page[2])), b""))
        for method, path, code in [("POST", "/status.json", 405), ("PUT", "/", 405), ("DELETE", "/", 405),
                                   ("PATCH", "/status.json", 405), ("GET", "/index.html", 404),
                                   ("GET", "/status.json/x", 404), ("HEAD", "/favicon.ico", 404)]:
            answer = hvweb.get(self.url.rstrip("/") + path, method, body=b"x" if method != "GET" else None)
            self.assertEqual(answer[0], code, (method, path))
            if code == 405:
                self.assertEqual(answer[1]["Allow"], "GET, HEAD")

    def test_an_oversized_request_is_refused(self):
        with socket.create_connection(("127.0.0.1", self.launcher.port), timeout=10) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nCookie: " + b"c" * 100000 + b"\r\n\r\n")
            answer = b""
            while True:
                try:
                    chunk = s.recv(65536)
                except ConnectionResetError:
                    break
                if not chunk:
                    break
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer[:100])
        self.assertEqual(self.status()["calls"]["total"], 2)

    def test_an_idle_crowd_costs_nothing(self):
        before = open_fds(self.launcher.process.pid)
        crowd = []
        try:
            for _ in range(200):
                crowd.append(socket.create_connection(("127.0.0.1", self.launcher.port), timeout=10))
            # The next visitor is answered, and the board goes on meanwhile.
            self.launcher.command(1, "caption In the crowd")
            self.assertTrue(hvweb.wait_for(lambda: self.status()["nodes"][0]["caption"] == "In the crowd"))
            self.assertLessEqual(open_fds(self.launcher.process.pid), before + 64 + 2)
        finally:
            for s in crowd:
                s.close()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class OutOfDescriptors(unittest.TestCase):
    def test_it_waits_and_takes_connections_again(self):
        if hvweb.SANITIZED:
            # Their checks need descriptors too (a pipe probes memory before a
            # virtual call): out of them, they report faults that are none.
            self.skipTest("the sanitizers' checks need descriptors of their own")
        launcher = hvweb.Launcher(BIN, nodes=(), prefix=("prlimit", "--nofile=64"))
        crowd = []
        try:
            launcher.url()
            # More than the launcher may open: the rest wait in the kernel.
            for _ in range(100):
                crowd.append(socket.create_connection(("127.0.0.1", launcher.port), timeout=10))
            line = "HVLAUNCH: Status page: cannot take a connection: Too many open files\n"
            self.assertTrue(hvweb.wait_for(lambda: line in launcher.console()), launcher.console())
            # Waiting, not trying again and again.
            cpu, wall = cpu_seconds(launcher.process.pid), time.monotonic()
            time.sleep(3)
            busy = (cpu_seconds(launcher.process.pid) - cpu) / (time.monotonic() - wall)
            self.assertLess(busy, 0.5)
            for s in crowd:
                s.close()
            crowd = []
            self.assertTrue(hvweb.wait_for(lambda: hvweb.get(launcher.url() + "status.json")[0] == 200))
            self.assertEqual(launcher.console().count(line), 1)
        finally:
            for s in crowd:
                s.close()
            self.assertEqual(launcher.stop(), 0)


class TakenPort(unittest.TestCase):
    def test_a_taken_port_is_one_line_and_the_launcher_runs_on(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            launcher = hvweb.Launcher(BIN, nodes=(1,), status_lines=["StatusPort=%d" % port])
            try:
                line = "HVLAUNCH: No status page: cannot listen at 127.0.0.1 port %d: " \
                       "The bound address is already in use\n" % port
                self.assertTrue(hvweb.wait_for(lambda: line in launcher.console()), launcher.console())
                # Its node registers and calls as ever.
                self.assertTrue(hvweb.wait_for(lambda: "TOTALCALLS=1\r\n" in launcher.read("CALLSTAT.INI").upper()),
                                launcher.read("CALLSTAT.INI") + launcher.console())
                self.assertTrue(launcher.alive())
                self.assertNotIn("Status page at", launcher.console())
                self.assertEqual(launcher.console().count("No status page"), 1)
            finally:
                self.assertEqual(launcher.stop(), 0)


def main():
    global BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sanitized", action="store_true", help="the programs are built with the sanitizers")
    args, rest = parser.parse_known_args()
    BIN = args.bin
    hvweb.SANITIZED = args.sanitized
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
