#!/usr/bin/env python3
"""Node programs that misbehave, for the launcher's fault tests.

    badnode.py <socket> <node> <mode> [count]

Modes (the node number is the sender's, in every frame):
  diehalf  one good NT_Caption "alive", then half of another frame; prints
           "ready" and waits to be killed in the middle of that message
  flood    <count> NT_Caption frames "flood <i>" and NT_Tasks on one
           connection as fast as it can write them (answers read as they
           come), and <count>/50 connections that each send one NT_Log
           frame at once; then NT_Caption "flood done" and NT_Tasks "0007";
           prints "done" when every answer of the last frame came
  wrong    frames of the wrong length, message number and sender, a header
           that announces more than 4096 bytes, bytes that are no frame;
           then NT_Caption "after the garbage"; prints "done"
"""

import socket
import struct
import sys
import threading
import time

MSG = 0x0BD0
CAPTION, TASKS, LOG = 3, 4, 2


def frame(ident, node, text=b"", msg=MSG, data=None):
    if data is None:
        data = struct.pack("<H", ident) + text + b"\0" * (256 - len(text))
    return struct.pack("<4sHHIH", b"HVWM", msg, ident, node << 16, len(data)) + data


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s


def answers(s, count):
    got = b""
    while len(got) < 4 * count:
        part = s.recv(65536)
        if not part:
            break
        got += part
    return len(got) // 4


def main():
    path, node, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    s = connect(path)
    if mode == "diehalf":
        s.sendall(frame(CAPTION, node, b"alive"))
        answers(s, 1)
        s.sendall(frame(CAPTION, node, b"never whole")[:100])
        print("ready", flush=True)
        time.sleep(600)
    elif mode == "flood":
        reader = threading.Thread(target=lambda: answers(s, 2 * count + 2))
        reader.start()
        burst = b"".join(frame(CAPTION, node, b"flood %d" % i) + frame(TASKS, node, b"%04X" % (i % 65536))
                         for i in range(count))
        s.sendall(burst)
        others = [connect(path) for _ in range(count // 50)]
        for i, o in enumerate(others):
            o.sendall(frame(LOG, node, b"from connection %d" % i))
        for o in others:
            answers(o, 1)
            o.close()
        s.sendall(frame(CAPTION, node, b"flood done") + frame(TASKS, node, b"0007"))
        reader.join()
        print("done", flush=True)
    elif mode == "wrong":
        bad = [
            frame(CAPTION, node, data=b"\3\0short"),                           # 7 data bytes
            frame(CAPTION, node, data=struct.pack("<H", CAPTION) + b"x" * 257),  # 259
            frame(CAPTION, node, data=b""),                                     # none
            frame(CAPTION, node, b"as another message", msg=0x0111),
            frame(CAPTION, 0, b"node 0"),
            frame(CAPTION, 33, b"node 33"),
            frame(CAPTION, 0xFFFF, b"the launcher's own number"),
            frame(99, node, b"an unknown id"),
        ]
        for f in bad:
            s.sendall(f)
        answers(s, len(bad))
        # A header that announces 5000 bytes; its data is skipped.
        s.sendall(struct.pack("<4sHHIH", b"HVWM", MSG, CAPTION, node << 16, 5000) + b"g" * 5000)
        answers(s, 1)
        s.sendall(b"\x01\x02 no frame at all HVW")
        s.sendall(frame(CAPTION, node, b"after the garbage"))
        answers(s, 1)
        print("done", flush=True)


main()
