#!/usr/bin/env python3
"""A node program for the Harborvue launcher, written from docs/node-channel.md.

Started by the launcher as

    pynode.py <number>=<SECTION> LINK=<XXXX> CFG=<dir>/

it opens its own endpoint, registers, reports one call and waits until the
launcher sends NT_CloseNode (or the launcher's endpoint disappears). Only the
Python standard library is used.

Tests may steer it while it waits: when PYNODE_COMMANDS names a directory,
the node reads the lines that get appended to the file "node<number>" there,
one command each:

    caption <text>    NT_Caption          tasks <n>    NT_Tasks
    call              NT_NewCall          log <text>   NT_Log
    exit              end the program without a word to the launcher
"""

import errno
import fcntl
import os
import select
import socket
import stat
import struct
import sys
import time

MSG_NODETALK = 0x0BD0
NT_CLOSE_NODE, NT_LOG, NT_CAPTION, NT_TASKS = 0, 2, 3, 4
NT_START_TIME, NT_STOP_TIME, NT_NEW_CALL, NT_REGISTER = 5, 6, 9, 10
HEADER = struct.Struct("<4sHHIH")  # magic, message, wParam, lParam, N
MAX_DATA = 4096
RECORD_SIZE = 258
ANSWER_WAIT = 5.0
FIRST_HANDLE, LAST_HANDLE = 0x1000, 0xFFFE


def say(text):
    sys.stderr.write("PYNODE: %s\n" % text)
    sys.stderr.flush()


def parse_args(argv):
    node, section, link, cfg = None, None, None, ""
    for arg in argv:
        upper = arg.upper()
        if upper.startswith("LINK="):
            link = int(arg[5:], 16)
        elif upper.startswith("CFG="):
            cfg = arg[4:]
        elif "=" in arg and node is None:
            number, _, rest = arg.partition("=")
            if number.isdigit():
                node, section = int(number), rest
    if node is None or not 1 <= node <= 32 or link is None:
        raise SystemExit("PYNODE: usage: pynode.py <number>=<SECTION> LINK=<XXXX> CFG=<dir>/")
    return node, section, link, cfg


def runtime_dir():
    base = os.environ.get("XDG_RUNTIME_DIR", "")
    if base.startswith("/"):
        path = os.path.join(base, "harborvue")
    else:
        path = "/tmp/harborvue-%d" % os.geteuid()
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid():
        raise SystemExit("PYNODE: refusing the runtime directory %s" % path)
    return path


def socket_path(rundir, handle):
    return os.path.join(rundir, "win-%04X.sock" % handle)


def is_alive(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    probe.setblocking(False)
    try:
        probe.connect(path)
        return True
    except BlockingIOError:
        return True  # its backlog is full: alive, only busy
    except OSError:
        return False
    finally:
        probe.close()


def open_endpoint(rundir):
    """Picks a free handle by creating its socket exclusively."""
    lock = os.open(os.path.join(rundir, "endpoints.lock"), os.O_RDWR | os.O_CREAT, 0o600)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        span = LAST_HANDLE - FIRST_HANDLE + 1
        start = (os.getpid() * 7919) % span
        for i in range(span):
            handle = FIRST_HANDLE + (start + i) % span
            path = socket_path(rundir, handle)
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.bind(path)
            except OSError as e:
                if e.errno != errno.EADDRINUSE or is_alive(path):
                    sock.close()
                    continue
                if not stat.S_ISSOCK(os.lstat(path).st_mode):
                    sock.close()
                    continue
                os.unlink(path)  # stale: its owner is gone
                sock.bind(path)
            sock.listen(16)
            sock.setblocking(False)
            return handle, path, sock
        raise SystemExit("PYNODE: no free window handle")
    finally:
        os.close(lock)


def same_user(conn):
    creds = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    _pid, uid, _gid = struct.unpack("3i", creds)
    return uid == os.geteuid()


def nodetalk_frame(msg_id, node, text):
    raw = text.encode("cp1252")
    if len(raw) > 255 or b"\0" in raw:
        raise ValueError("a NodeTalk text holds at most 255 characters and no zero byte")
    record = struct.pack("<H", msg_id) + raw.ljust(256, b"\0")
    return HEADER.pack(b"HVWM", MSG_NODETALK, msg_id, node << 16, len(record)) + record


class Peer:
    def __init__(self, conn):
        self.conn = conn
        self.buf = b""
        self.skip = 0  # data bytes of a refused long frame still to discard


class Node:
    def __init__(self, node, link):
        self.node = node
        self.rundir = runtime_dir()
        self.link_path = socket_path(self.rundir, link)
        self.handle, self.path, self.listener = open_endpoint(self.rundir)
        self.peers = {}  # socket -> Peer
        self.link = None
        self.closing = False

    # ---- receiving on our own endpoint
    def serve(self, timeout):
        readable, _, _ = select.select([self.listener] + list(self.peers), [], [], timeout)
        for s in readable:
            self.serve_one(s)

    def serve_one(self, s):
        if s is self.listener:
            self.accept()
        elif s in self.peers:
            self.read_peer(self.peers[s])

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            if not same_user(conn):
                conn.close()
                continue
            conn.setblocking(False)
            self.peers[conn] = Peer(conn)

    def forget_peer(self, peer):
        self.peers.pop(peer.conn, None)
        peer.conn.close()

    def read_peer(self, peer):
        try:
            data = peer.conn.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:  # the peer went; a half frame it left is forgotten
            self.forget_peer(peer)
            return
        buf = peer.buf + data
        while buf:
            if peer.skip:
                n = min(peer.skip, len(buf))
                buf, peer.skip = buf[n:], peer.skip - n
                continue
            if not b"HVWM".startswith(buf[:4]):
                start = buf.find(b"HVWM", 1)  # out of step: resume at the next magic
                buf = buf[start:] if start >= 0 else buf[-3:]
                continue
            if len(buf) < HEADER.size:
                break
            _magic, msg, wparam, lparam, n = HEADER.unpack_from(buf)
            if n > MAX_DATA:
                buf, peer.skip = buf[HEADER.size:], n
                if not self.answer(peer):
                    return
                continue
            if len(buf) < HEADER.size + n:
                break
            data, buf = buf[HEADER.size:HEADER.size + n], buf[HEADER.size + n:]
            if msg == MSG_NODETALK and n == RECORD_SIZE:
                text = data[2:].split(b"\0", 1)[0][:255].decode("cp1252", "replace")
                self.handle_message(wparam, lparam >> 16, text)
            if not self.answer(peer):
                return
        peer.buf = buf

    def answer(self, peer):
        try:
            peer.conn.sendall(struct.pack("<i", 0))
            return True
        except OSError:
            self.forget_peer(peer)
            return False

    def handle_message(self, msg_id, sender, text):
        if msg_id == NT_CLOSE_NODE:
            say("close request from node %04X" % sender)
            self.closing = True

    # ---- sending to the launcher
    def send(self, msg_id, text=""):
        """One message to the launcher; False when the launcher is gone."""
        frame = nodetalk_frame(msg_id, self.node, text)
        if self.link is None:
            link = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                link.connect(self.link_path)
            except OSError:
                link.close()
                return False
            self.link = link
        try:
            self.link.sendall(frame)
        except OSError:
            self.drop_link()
            return False
        answer = b""
        deadline = time.monotonic() + ANSWER_WAIT
        while len(answer) < 4:
            left = deadline - time.monotonic()
            if left <= 0:
                say("no answer from the launcher in time")
                self.drop_link()
                return True
            # Serve our own endpoint meanwhile: the launcher may be sending to us.
            readable, _, _ = select.select([self.link, self.listener] + list(self.peers), [], [], left)
            for s in readable:
                if s is not self.link:
                    self.serve_one(s)
                    continue
                try:
                    chunk = self.link.recv(4 - len(answer))
                except OSError:
                    chunk = b""
                if not chunk:
                    # Closed instead of answered: the launcher is gone or
                    # ending, and may not have handled the message.
                    self.drop_link()
                    say("the launcher closed the connection; the message may not have been handled")
                    return self.launcher_alive()
                answer += chunk
        return True

    def drop_link(self):
        if self.link is not None:
            self.link.close()
            self.link = None

    def launcher_alive(self):
        if self.link is not None:
            try:
                # An end, or bytes nobody asked for: either way start afresh.
                self.link.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)
                self.drop_link()
            except BlockingIOError:
                return True
            except OSError:
                self.drop_link()
        return is_alive(self.link_path)

    def close(self):
        self.drop_link()
        for peer in list(self.peers.values()):
            self.forget_peer(peer)
        self.listener.close()
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


class Commands:
    """The lines appended to <PYNODE_COMMANDS>/node<number> since the last look."""

    def __init__(self, node_number):
        folder = os.environ.get("PYNODE_COMMANDS", "")
        self.path = os.path.join(folder, "node%d" % node_number) if folder else None
        self.done = 0  # bytes of the file already taken
        self.partial = b""

    def take(self):
        if self.path is None:
            return []
        try:
            with open(self.path, "rb") as f:
                f.seek(self.done)
                data = f.read()
        except FileNotFoundError:
            return []
        self.done += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        return [line.decode("cp1252").rstrip("\r") for line in lines]


def run_command(node, line):
    """One command line; False when the node is to end."""
    word, _, text = line.partition(" ")
    if word == "exit":
        return False
    if word == "caption":
        node.send(NT_CAPTION, text)
    elif word == "tasks":
        node.send(NT_TASKS, "%04X" % int(text))
    elif word == "call":
        node.send(NT_NEW_CALL, "")
    elif word == "log":
        node.send(NT_LOG, text)
    elif word:
        say("unknown command: %s" % line)
    return True


def main():
    node_number, section, link, cfg = parse_args(sys.argv[1:])
    node = Node(node_number, link)
    say("node %d (%s) at %04X, launcher %04X, home %s, show %s"
        % (node_number, section, node.handle, link, cfg, os.environ.get("HV_SHOW", "normal")))
    try:
        steps = [
            (NT_REGISTER, "%04X" % node.handle),
            (NT_CAPTION, "Waiting for caller"),
            (NT_TASKS, "%04X" % 1),
            (NT_START_TIME, ""),
            (NT_NEW_CALL, ""),
            (NT_CAPTION, "Python caller"),
            (NT_LOG, "hello from python, section " + section + ", home " + cfg),
            (NT_LOG, "*"),
            (NT_STOP_TIME, ""),
        ]
        for msg_id, text in steps:
            if node.closing:
                return 0
            if not node.send(msg_id, text):
                say("the launcher is gone")
                return 0
        checked = time.monotonic()
        commands = Commands(node_number)
        while not node.closing:
            node.serve(0.2)
            for line in commands.take():
                if not run_command(node, line):
                    say("ending on request")
                    return 0
            if time.monotonic() - checked >= 1.0:
                checked = time.monotonic()
                if not node.launcher_alive():
                    say("the launcher is gone")
                    return 0
        return 0
    finally:
        node.close()


if __name__ == "__main__":
    sys.exit(main())
