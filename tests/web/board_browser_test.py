#!/usr/bin/env python3
"""The launcher's status page in a real browser (headless Chromium of the
distribution): the board as the nodes report it, following them while it is
open, every text from a node shown as text, and on after a node ends.

    board_browser_test.py --bin BUILD/bin                  the test
    board_browser_test.py --bin BUILD/bin --screenshot P   the README's picture
"""

import argparse
import json
import sys
import time
import unittest

import hvweb

BIN = None

# The board as the page shows it: per row the node, the caption's own text
# (without the state note a narrow screen adds), minutes, tasks, state.
READ_BOARD = """!document.getElementById('state') ? 'null' : JSON.stringify({
  rows: Array.from(document.querySelectorAll('#rows tr[data-node]')).map(tr => ({
    node: Number(tr.dataset.node),
    caption: tr.cells[1].firstChild ? tr.cells[1].firstChild.nodeValue : '',
    time: tr.cells[2].textContent, tasks: tr.cells[3].textContent, state: tr.cells[4].textContent,
    off: tr.classList.contains('off')})),
  total: document.getElementById('total').textContent,
  today: document.getElementById('today').textContent,
  load: document.getElementById('load').textContent,
  said: document.getElementById('state').textContent,
  stale: document.getElementById('state').classList.contains('stale'),
  scripts: document.scripts.length,
  images: document.images.length,
  pwned: window.pwned === undefined ? null : window.pwned,
  wide: document.documentElement.scrollWidth})"""

HOSTILE = '<script>window.pwned=1</script><img src=x onerror="window.pwned=2">&amp; \u00e9'


class BoardInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.launcher = hvweb.Launcher(BIN, nodes=(1, 2, 3))
        cls.url = cls.launcher.url()
        cls.browser = hvweb.Chromium(width=900, height=700)
        cls.browser.open(cls.url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.launcher.stop()

    def board(self):
        return json.loads(self.browser.eval(READ_BOARD))

    def wait_board(self, holds, what, timeout=20):
        seen = {}

        def check():
            seen["board"] = self.board()
            return seen["board"] is not None and holds(seen["board"])
        if not hvweb.wait_for(check, timeout, every=0.2):
            self.fail("%s; the page shows %s\nconsole:\n%s" % (what, seen.get("board"), self.launcher.console()))
        return seen["board"]

    @staticmethod
    def row(board, node):
        return next((r for r in board["rows"] if r["node"] == node), None)

    def test_the_page_follows_the_nodes(self):
        # The three nodes as they report themselves: one call each.
        board = self.wait_board(lambda b: b["total"] == "3" and len(b["rows"]) == 3 and
                                all(r["caption"] == "Python caller" for r in b["rows"]),
                                "three nodes with their callers and three calls")
        self.assertEqual(board["today"], "3")
        self.assertRegex(board["load"], r"^\d+\.\d%$")
        for r in board["rows"]:
            self.assertRegex(r["time"], r"^\d+ mins$")
            self.assertEqual(r["tasks"], "1")
            self.assertEqual(r["state"], "running")
            self.assertFalse(r["off"])
        self.assertFalse(board["stale"])

        # A new call and a new caption reach the open page by themselves.
        asked = time.monotonic()
        self.launcher.command(1, "call")
        self.launcher.command(1, "tasks 4")
        board = self.wait_board(lambda b: b["total"] == "4" and self.row(b, 1)["tasks"] == "4",
                                "the fourth call and node 1's four tasks")
        self.assertEqual(board["today"], "4")
        self.assertLess(time.monotonic() - asked, 15)

        # A caller's name is text, whatever it holds.
        self.launcher.command(2, "caption " + HOSTILE)
        board = self.wait_board(lambda b: self.row(b, 2)["caption"] == HOSTILE, "node 2's caption as text")
        self.assertIsNone(board["pwned"])
        self.assertEqual(board["scripts"], 1)
        self.assertEqual(board["images"], 0)

        # A node that ends: its line says so, the others go on.
        self.launcher.command(3, "exit")
        board = self.wait_board(lambda b: self.row(b, 3)["off"], "node 3 shown as not running")
        self.assertEqual((self.row(board, 3)["state"], self.row(board, 3)["tasks"]), ("stopped", "0"))
        self.launcher.command(1, "caption Still here")
        board = self.wait_board(lambda b: self.row(b, 1)["caption"] == "Still here", "node 1 after node 3 ended")
        self.assertEqual(self.row(board, 2)["caption"], HOSTILE)
        self.assertFalse(self.row(board, 1)["off"])

        # On a phone's width nothing runs off the side.
        self.browser.call("Emulation.setDeviceMetricsOverride", session=True, width=360, height=740,
                          deviceScaleFactor=2, mobile=True)
        board = self.wait_board(lambda b: b["wide"] <= 360, "no sideways scrolling at 360 pixels", timeout=5)

        # The launcher gone: the page says so and keeps what it showed.
        self.assertEqual(self.launcher.stop(), 0)
        board = self.wait_board(lambda b: b["stale"], "the page telling that the launcher does not answer")
        self.assertEqual(self.row(board, 1)["caption"], "Still here")


def screenshot(path):
    """The README's picture: five demo nodes, callers on most of them."""
    nodes = (1, 2, 3, 4, 5)
    busy = {n: ["CallEvery=0.2", "StepEvery=5", "Seed=%d" % seed] for n, seed in zip(nodes, (1, 2, 5, 7, 10))}
    launcher = hvweb.Launcher(BIN, nodes=nodes, demo_nodes=True, node_sections=busy)
    browser = None
    try:
        url = launcher.url()
        browser = hvweb.Chromium(width=760, height=600)
        browser.open(url)
        time.sleep(7)
        height = browser.eval("Math.ceil(document.querySelector('main').getBoundingClientRect().bottom)")
        browser.screenshot(path, clip={"x": 0, "y": 0, "width": 760, "height": height, "scale": 1})
    finally:
        if browser:
            browser.close()
        launcher.stop()


def main():
    global BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sanitized", action="store_true", help="the programs are built with the sanitizers")
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    BIN = args.bin
    hvweb.SANITIZED = args.sanitized
    if args.screenshot:
        screenshot(args.screenshot)
        return 0
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
