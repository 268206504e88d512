"""Helpers of the status page's tests: a launcher on a home of its own with
Python test nodes that the test steers, and headless Chromium driven over its
DevTools protocol on a pipe (the standard library only)."""

import base64
import fcntl
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

SANITIZED = False  # the programs are built with ASan and UBSan (set by the scripts)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def wait_for(what, timeout=20.0, every=0.1):
    """Calls what() until it returns something true; that value, or None."""
    end = time.monotonic() + timeout
    while True:
        value = what()
        if value or time.monotonic() > end:
            return value
        time.sleep(every)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Launcher:
    """HVLAUNCH on a fresh home: nodes 1..n are tests/nodes/pynode.py (or the
    demo node HVSRV), steered through command files; its console goes to a
    file. status_lines are put into [GENERAL] of HV_CFG.INI; prefix goes in
    front of the command (prlimit ...)."""

    def __init__(self, bin_dir, nodes=(1, 2), status_lines=None, demo_nodes=False, node_sections=None, prefix=()):
        self.bin_dir = bin_dir
        self.tmp = tempfile.mkdtemp(prefix="hvweb-")
        self.home = os.path.join(self.tmp, "home") + "/"
        self.commands = os.path.join(self.tmp, "commands")
        self.runtime = os.path.join(self.tmp, "run")
        os.makedirs(self.home)
        os.makedirs(self.commands)
        os.makedirs(self.runtime, 0o700)
        self.port = None
        if status_lines is None:
            self.port = free_port()
            status_lines = ["StatusPort=%d" % self.port]
        cfg = ["[GENERAL]"] + status_lines + ["", "[LOAD]"] + ["%d=NODE%d" % (n, n) for n in nodes] + [""]
        for n in nodes:
            cfg += ["[NODE%d]" % n] + (node_sections or {}).get(n, [])
        self.write("HV_DIRS.INI", "HVLAUNCHDIR=%s\r\n" % self.home)
        self.write("HV_CFG.INI", "\r\n".join(cfg) + "\r\n")
        node = os.path.join(bin_dir, "HVSRV") if demo_nodes else \
            "python3 " + os.path.join(SOURCE, "tests", "nodes", "pynode.py")
        self.write("HVSRV", '#!/bin/sh\nexec %s "$@"\n' % node, 0o755)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.runtime,
                        PYNODE_COMMANDS=self.commands)
        self.console_path = os.path.join(self.tmp, "console.txt")
        with open(self.console_path, "wb") as console:
            self.process = subprocess.Popen(list(prefix) + [os.path.join(bin_dir, "HVLAUNCH"), "CFG=" + self.home],
                                            cwd=self.home, env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=console)

    def write(self, name, text, mode=0o644):
        path = os.path.join(self.home, name)
        with open(path, "w", newline="") as f:
            f.write(text)
        os.chmod(path, mode)

    def read(self, name):
        """A file of the home ("" when there is none)."""
        try:
            with open(os.path.join(self.home, name), "rb") as f:
                return f.read().decode("cp1252")
        except FileNotFoundError:
            return ""

    def console(self):
        with open(self.console_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def url(self, timeout=30.0):
        """The address of the console's "Status page at" line."""
        found = wait_for(lambda: re.search(r"HVLAUNCH: Status page at (\S+)\n", self.console()), timeout)
        if not found:
            raise AssertionError("no status page on the console:\n" + self.console())
        return found.group(1)

    def command(self, node, line):
        """A command for a test node (see tests/nodes/pynode.py)."""
        with open(os.path.join(self.commands, "node%d" % node), "ab") as f:
            f.write(line.encode("cp1252") + b"\n")

    def status_json(self):
        """What `HVLAUNCH --status --json` says."""
        out = subprocess.run([os.path.join(self.bin_dir, "HVLAUNCH"), "--status", "--json"], env=self.env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30, check=True)
        return json.loads(out.stdout)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        """SIGTERM, then the exit code (the home is removed)."""
        code = None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return code


def get(url, method="GET", body=None, headers=None, timeout=10):
    """(status, headers, body) of one request, on a connection of its own."""
    import http.client
    from urllib.parse import urlsplit
    parts = urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)
    try:
        conn.request(method, parts.path or "/", body=body, headers=headers or {})
        answer = conn.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        conn.close()


class Chromium:
    """Headless Chromium of the distribution (found on PATH), driven over
    --remote-debugging-pipe: commands as JSON texts ended by a zero byte,
    written to its descriptor 3 and answered on its descriptor 4."""

    FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-pipe"]

    def __init__(self, width=900, height=700):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise AssertionError("chromium is not on PATH (./hv setup installs it)")
        self.profile = tempfile.mkdtemp(prefix="hvweb-chromium-")
        args = [exe] + self.FLAGS + ["--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # the sandbox refuses to run as root
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def pipes_as_3_and_4():
            a = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.log = open(os.path.join(self.profile, "browser.log"), "wb")
        self.process = subprocess.Popen(args + ["about:blank"], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, close_fds=False, preexec_fn=pipes_as_3_and_4)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.answers = {}
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 500)

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                if "id" in message:
                    with self.cond:
                        self.answers[message["id"]] = message
                        self.cond.notify_all()
        with self.cond:
            self.answers[None] = {"error": {"message": "the browser ended"}}
            self.cond.notify_all()

    def call(self, method, session=False, timeout=30, **params):
        self.next_id += 1
        mid = self.next_id
        message = {"id": mid, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        with self.cond:
            if not self.cond.wait_for(lambda: mid in self.answers or None in self.answers, timeout):
                raise AssertionError("no answer to %s" % method)
            answer = self.answers.pop(mid, None) or self.answers[None]
        if "error" in answer:
            raise AssertionError("%s: %s" % (method, answer["error"]))
        return answer["result"]

    def open(self, url):
        self.call("Page.navigate", session=True, url=url)

    def eval(self, expression):
        """The value of a JavaScript expression in the page (JSON-able)."""
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, path, **params):
        data = self.call("Page.captureScreenshot", session=True, format="png", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except AssertionError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        os.close(self.to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)
