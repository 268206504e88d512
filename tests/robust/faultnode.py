#!/usr/bin/env python3
"""Node programs for the launcher's fault tests, started by the launcher.

    faultnode.py <mode> <number>=<SECTION> LINK=<XXXX> CFG=<dir>/

They speak the node channel through tests/nodes/pynode.py, the node written
from docs/node-channel.md. Each writes its process id to <CFG>/pid-<n> and
adds it as a line to <CFG>/starts-<n>.

Modes:
  hung   registers, then reads what comes to its endpoint but never answers
         (a node stuck in its work); a close request it reads is noted in
         <CFG>/closed-<n>; it never ends by itself
  fds    writes the descriptors above standard error it was started with to
         <CFG>/fds-<n> (a Python list), then runs as the Python node does
  crash  registers, shows a caption, then ends at once
  early  ends at once, before it registers
  normal runs as the Python node does
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "nodes"))
import pynode  # noqa: E402


def open_descriptors():
    found = []
    for fd in range(3, 1024):
        try:
            os.fstat(fd)
            found.append(fd)
        except OSError:
            pass
    return found


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.rename(path + ".tmp", path)


class HungNode(pynode.Node):
    """Takes frames and notes the close request, answers nothing."""

    def __init__(self, node, link, cfg):
        super().__init__(node, link)
        self.cfg = cfg

    def answer(self, peer):
        return True

    def handle_message(self, msg_id, sender, text):
        if msg_id == pynode.NT_CLOSE_NODE:
            write(os.path.join(self.cfg, "closed-%d" % self.node), "close request from %04X\n" % sender)


def main():
    mode = sys.argv[1]
    fds = open_descriptors()  # before anything of ours is open
    node_number, section, link, cfg = pynode.parse_args(sys.argv[2:])
    write(os.path.join(cfg, "pid-%d" % node_number), "%d\n" % os.getpid())
    with open(os.path.join(cfg, "starts-%d" % node_number), "a") as f:
        f.write("%d\n" % os.getpid())
    if mode == "fds":
        write(os.path.join(cfg, "fds-%d" % node_number), "%s\n" % fds)
    if mode in ("fds", "normal"):
        sys.argv = [sys.argv[0]] + sys.argv[2:]
        return pynode.main()
    if mode == "hung":
        node = HungNode(node_number, link, cfg)
        node.send(pynode.NT_REGISTER, "%04X" % node.handle)
        node.send(pynode.NT_CAPTION, "Stuck")
        while True:
            node.serve(1.0)
    if mode == "early":
        return 4
    if mode == "crash":
        node = pynode.Node(node_number, link)
        node.send(pynode.NT_REGISTER, "%04X" % node.handle)
        node.send(pynode.NT_CAPTION, "About to crash")
        node.close()
        return 3
    raise SystemExit("faultnode.py: unknown mode " + mode)


if __name__ == "__main__":
    sys.exit(main())
