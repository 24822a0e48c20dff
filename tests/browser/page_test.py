#!/usr/bin/env python3
"""The page in headless Chromium: rehearsals with the simulated modem in the page, and
downloads through the page's serial code against the standalone modem on a pty, behind a
stand-in for the browser's port object that forwards to the pty over a WebSocket (so that
everything but the browser's own serial driver is the page's code). The runs take the short
payload as two HEX files given to the page, as a person drops them, and the modem of the
native build's short payload judges what it receives.

    page_test.py [unittest arguments]

with FWX_WEB_SITE (the site), FWX_SHORT_MODEM (fwx-modem of the short payload) and
FWX_TEST_PAYLOAD (the folder of its HEX files) in the environment, as ctest sets them.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from site_server import SiteServer  # noqa: E402
from webdriver import Browser  # noqa: E402

SITE = os.environ.get("FWX_WEB_SITE", "")
MODEM = os.environ.get("FWX_SHORT_MODEM", "")
PAYLOAD = os.path.abspath(os.environ["FWX_TEST_PAYLOAD"]) if os.environ.get("FWX_TEST_PAYLOAD") else ""
SHORT_LABEL = "short test payload"
SHORT_CRC = "0xD466"

LOOKING = "  Looking for modem..."
WAITING_RESET = "  Waiting for modem to reset..."
SUCCESS = "  Modem reports successful download!"
# The page sets a rate only by closing the port and opening it again, and what the modem sends
# in between is lost, as a closed port loses it. So the modem's answers that follow a rate
# change of the program's (its echo, after the program's discard window, and its identity, after
# the echo) come later here than by the modem's defaults (150 and 10 ms): the page's reopen
# crosses the worker, the page, the browser and the bridge, and on a loaded two-core machine it
# ended up to 13 ms after the echo had left the pty, past the modem's 10 ms, where a native
# host sets the speed at once.
ANSWERS_AFTER_REOPEN = "echodelay=400,iddelay=250"
# Erase, verify and restart take little time, so that a run is mostly its streams.
QUICK = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100," + ANSWERS_AFTER_REOPEN


class StandaloneModem:
    """fwx-modem of the short payload on a pty, with its report in a folder of its own."""

    def __init__(self, options, new_session=False):
        self.folder = tempfile.mkdtemp(prefix="fwx-page-modem-")
        self.report_path = os.path.join(self.folder, "report")
        self.process = subprocess.Popen([MODEM, f"--report={self.report_path}", options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, text=True,
                                        start_new_session=new_session)
        self.pty = self.process.stdout.readline().split()[-1]

    def stop(self):
        """Stops the modem (as a person's Ctrl-C does) and returns its report."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        self.process.wait(20)
        try:
            with open(self.report_path, encoding="utf-8") as report:
                return report.read()
        except FileNotFoundError:
            return ""

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(20)

    def close(self):
        self.kill()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def report_value(report, name):
    for line in report.splitlines():
        if line.startswith(name + ": "):
            return line[len(name) + 2:]
    return None


class PageTest(unittest.TestCase):
    def setUp(self):
        if not SITE or not MODEM or not PAYLOAD:
            self.skipTest("runs under ctest (FWX_WEB_SITE, FWX_SHORT_MODEM, FWX_TEST_PAYLOAD)")
        self.server = SiteServer(SITE)
        self.addCleanup(self.server.close)
        self.browser = Browser()
        self.addCleanup(self.browser.close)
        self.browser.open(self.server.url + "/")
        self.browser.wait_for("return window.fwxPage && window.fwxPage.ready()", 60)

    # The page's settings, as a person gives them.
    def set_field(self, field, value):
        self.browser.run("document.getElementById(arguments[0]).value = arguments[1]", field,
                         value)

    def give_hex_files(self, loader, modem_code, label=SHORT_LABEL):
        self.set_field("payload-label", label)
        self.browser.run("document.getElementById('payload-shown').textContent = '';"
                         "document.getElementById('hex-files').value = ''")
        self.browser.type_keys("#hex-files", f"{loader}\n{modem_code}")
        return self.browser.wait_for(
            "const t = document.getElementById('payload-shown').textContent;"
            "return /^(Dropped|Refused)/.test(t) ? t : ''", 30)

    def give_short_payload(self):
        shown = self.give_hex_files(os.path.join(PAYLOAD, "loader.hex"),
                                    os.path.join(PAYLOAD, "modemcode.hex"))
        self.assertTrue(shown.startswith("Dropped payload: short test payload"), shown)

    def use_bridge(self, pty):
        self.browser.run("if (typeof fwxUseBridge !== 'function') {"
                         "  const s = document.createElement('script');"
                         "  s.src = '/test/bridge_port.js'; document.head.appendChild(s);"
                         "}")
        self.browser.wait_for("return typeof fwxUseBridge === 'function'", 10)
        self.browser.run("fwxUseBridge(arguments[0])", self.server.bridge_url(pty))
        self.browser.click("#choose-port")
        self.browser.wait_for("return document.getElementById('wired-serial').checked", 10)
        # The bridge's modem is a test modem: the module's own payload, the test image, may
        # go to it.
        self.browser.run("document.getElementById('allow-test-image').checked = true")

    def run_fwx(self, switches, limit=120):
        """Starts a run with `switches` and waits for its end: how it ended, and its messages."""
        self.set_field("switches", switches)
        self.browser.click("#start")
        ending = self.browser.wait_for(
            "return !window.fwxPage.running() && window.fwxPage.lastExit()", limit)
        ending["messages"] = self.browser.run(
            "return document.getElementById('messages').textContent")
        return ending

    def rates_opened(self):
        return [event[1] for event in self.server.events if event[0] == "open"]

    def test_a_rehearsal_ends_with_the_program_s_screen_and_summary(self):
        # Virtual time, and real time as a person watches it.
        self.give_short_payload()
        for options in ("fast", ""):
            with self.subTest(options=options):
                self.set_field("sim-options", options)
                ending = self.run_fwx("/p /b=115200")
                self.assertEqual(ending["code"], 0, ending["messages"])
                screen = ending["screen"].splitlines()
                self.assertEqual(screen[:6], ["", "Tavrik Modem Software Downloader",
                                              "Copyright (C) fwx developers", "",
                                              "Validation sequence started...",
                                              "Validation sequence passed!"])
                self.assertEqual(screen[-1], SUCCESS)
                summary = json.loads(ending["summary"])
                self.assertEqual(summary["exit_code"], 0)
                self.assertEqual(summary["modem_code_crc16"], SHORT_CRC)
                self.assertEqual([(s["bytes"], s["rate"]) for s in summary["stages"]],
                                 [(1343, 115200), (23144, 115200)])

    def test_the_question_is_answered_with_the_page_s_keys_and_the_script_is_played(self):
        folder = tempfile.mkdtemp(prefix="fwx-page-script-")
        self.addCleanup(shutil.rmtree, folder, True)
        script = os.path.join(folder, "tvk.cfg")
        with open(script, "w", encoding="ascii") as out:
            out.write("ATZ\r\nAT&F\r\n")
        self.set_field("sim-options", "fast")
        for key, code in (("n", 1), ("y", 0)):
            with self.subTest(key=key):
                if key == "y":
                    self.browser.type_keys("#script-file", script)
                self.set_field("switches", "")
                self.browser.click("#start")
                self.browser.wait_for("return /\\(Y\\/N\\)/i.test("
                                      "document.getElementById('screen').textContent)", 30)
                self.browser.type_keys("#screen", key)
                ending = self.browser.wait_for(
                    "return !window.fwxPage.running() && window.fwxPage.lastExit()", 60)
                self.assertEqual(ending["code"], code, ending)
                if key == "y":
                    screen = ending["screen"]
                    self.assertIn("Now running configuration file...", screen)
                    self.assertIn("ATZ", screen)
                    self.assertIn("AT&F", screen)
                    self.assertEqual(screen.splitlines()[-1], SUCCESS)

    def test_a_port_the_browser_cannot_open_is_said_and_behaves_as_missing(self):
        self.use_bridge("/dev/fwx-no-such-tty")
        ending = self.run_fwx("/q")
        self.assertEqual(ending["code"], 15, ending["messages"])
        self.assertIn("usb:0403:6001: ", ending["messages"])

    def test_a_browser_without_web_serial_is_told_so_and_still_rehearses(self):
        self.browser.before_each_page("delete Navigator.prototype.serial;")
        self.browser.open(self.server.url + "/")
        self.browser.wait_for("return window.fwxPage && window.fwxPage.ready()", 60)
        notices = self.browser.run("return document.getElementById('notices').textContent")
        self.assertIn("This browser has no Web Serial", notices)
        self.assertTrue(self.browser.run("return document.getElementById('choose-port').disabled"))
        self.set_field("sim-options", "fast")
        self.assertEqual(self.run_fwx("/q")["code"], 0)

    def test_a_page_served_without_the_isolation_headers_says_so_and_does_not_start(self):
        plain = SiteServer(SITE, isolated=False)
        self.addCleanup(plain.close)
        self.browser.open(plain.url + "/")
        self.browser.wait_for("return document.getElementById('notices').textContent", 30)
        notices = self.browser.run("return document.getElementById('notices').textContent")
        self.assertIn("Cross-Origin-Embedder-Policy: require-corp", notices)
        self.assertTrue(self.browser.run("return document.getElementById('start').disabled"))

    def test_a_refusing_modem_in_the_page_ends_the_run_with_its_status_and_trace(self):
        self.set_field("sim-options", "fast,platform=7")
        self.browser.click("#keep-trace")
        ending = self.run_fwx("/q")
        self.assertEqual(ending["code"], 16, ending["messages"])
        self.assertEqual(json.loads(ending["summary"])["exit_code"], 16)
        # A line for each character, both ways: the program's refusal byte the last it sent.
        self.assertGreater(len(ending["trace"].splitlines()), 10, ending["trace"])
        self.assertFalse(self.browser.run("return document.getElementById('trace').hidden"))

    def test_a_download_through_the_serial_port_reaches_the_modem_at_the_rates_set(self):
        self.give_short_payload()
        modem = StandaloneModem(QUICK)
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        ending = self.run_fwx("/q /b=115200")
        report = modem.stop()
        self.assertEqual(ending["code"], 0, ending["messages"])
        self.assertEqual(ending["screen"].splitlines(),
                         [LOOKING, WAITING_RESET, LOOKING, SUCCESS])
        # Each stage's stream whole, at the rate the modem listened at.
        for stage, size in ((1, "1343"), (2, "23144")):
            self.assertEqual(report_value(report, f"stage {stage} stream bytes"), size, report)
            self.assertEqual(report_value(report, f"stage {stage} flash matched"), "yes", report)
        self.assertEqual(report_value(report, "bit errors"), "0", report)
        self.assertEqual(report_value(report, "refusals received"), "0", report)
        # The browser sets a rate only by opening the port: 9600 for each handshake's sync,
        # then the rate of the switches for the stream; DTR and RTS set again after each open.
        rates = self.rates_opened()
        self.assertEqual(rates.count(115200) >= 2 and rates.count(9600) >= 2, True, rates)
        events = [e for e in self.server.events if e[0] != "wrote"]
        for i, event in enumerate(events):
            if event[0] == "open":
                self.assertEqual(events[i + 1], ("lines", True, True), events)
        self.assertEqual(events[-1], ("close",), events)
        summary = json.loads(ending["summary"])
        self.assertEqual(summary["device"], "usb:0403:6001")
        self.assertEqual([s["rate"] for s in summary["stages"]], [115200, 115200])

    def test_an_overrun_of_the_browser_s_buffer_loses_bytes_not_the_port(self):
        self.give_short_payload()
        modem = StandaloneModem(QUICK)
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        self.set_field("switches", "/q /b=115200")
        self.browser.click("#start")
        # While the modem code streams (the modem sends nothing then).
        deadline = time.monotonic() + 60
        while sum(e[1] for e in self.server.events if e[0] == "wrote") < 1343 + 5000:
            self.assertLess(time.monotonic(), deadline, self.server.events[-5:])
            time.sleep(0.02)
        self.browser.run("window.fwxBridgePort.overrun()")
        ending = self.browser.wait_for(
            "return !window.fwxPage.running() && window.fwxPage.lastExit()", 60)
        report = modem.stop()
        self.assertEqual(ending["code"], 0, ending)
        self.assertEqual(report_value(report, "stage 2 flash matched"), "yes", report)

    def test_a_refusal_reaches_the_modem_through_the_port(self):
        modem = StandaloneModem(QUICK + ",platform=7")
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        ending = self.run_fwx("/q")
        report = modem.stop()
        self.assertEqual(ending["code"], 16, ending["messages"])
        self.assertEqual(report_value(report, "refusals received"), "1", report)

    def test_the_module_s_test_image_reaches_a_port_only_when_allowed(self):
        modem = StandaloneModem(QUICK)
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        self.browser.run("document.getElementById('allow-test-image').checked = false")
        ending = self.run_fwx("/q")
        report = modem.stop()
        self.assertEqual(ending["code"], 64, ending["messages"])
        self.assertIn("and this fwx carries a test image, not modem firmware", ending["messages"])
        summary = json.loads(ending["summary"])
        self.assertTrue(summary["test_image"], summary)
        self.assertIn("carries a test image", summary["error"])
        self.assertEqual(report_value(report, "bytes received"), "0", report)

    def test_an_in_band_error_ends_the_stream_with_the_modem_s_status(self):
        self.give_short_payload()
        modem = StandaloneModem(QUICK + ",stage=2,inband=25@1000")
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        ending = self.run_fwx("/q /b=115200")
        report = modem.stop()
        self.assertEqual(ending["code"], 25, ending["messages"])
        self.assertIn("ERROR(25)", ending["screen"])
        # The program stopped sending soon after the modem's byte: far short of the stream.
        self.assertLess(int(report_value(report, "bytes after the last byte sent") or 0), 64,
                        report)
        self.assertLess(int(report_value(report, "stage 2 stream bytes")), 23144, report)

    def test_a_modem_gone_mid_stream_is_said_and_ends_the_run_as_a_silent_modem(self):
        self.give_short_payload()
        modem = StandaloneModem(QUICK)
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        self.set_field("switches", "/q /b=57600")
        self.browser.click("#start")
        # Once the modem code is streaming (past the loader's bytes and the handshakes).
        deadline = time.monotonic() + 60
        while sum(e[1] for e in self.server.events if e[0] == "wrote") < 1343 + 5000:
            self.assertLess(time.monotonic(), deadline, self.server.events[-5:])
            time.sleep(0.02)
        modem.kill()
        ending = self.browser.wait_for(
            "return !window.fwxPage.running() && window.fwxPage.lastExit()", 60)
        messages = self.browser.run("return document.getElementById('messages').textContent")
        self.assertEqual(ending["code"], 13, messages)
        self.assertIn("hung up", messages)
        self.assertIn(("lost",), self.server.events)

    def test_a_run_stopped_on_the_page_closes_the_port_and_the_next_run_opens_it(self):
        self.give_short_payload()
        modem = StandaloneModem(QUICK)
        self.addCleanup(modem.close)
        self.use_bridge(modem.pty)
        self.set_field("switches", "/q /b=115200")
        self.browser.click("#start")
        deadline = time.monotonic() + 60
        while sum(e[1] for e in self.server.events if e[0] == "wrote") < 1343 + 5000:
            self.assertLess(time.monotonic(), deadline, self.server.events[-5:])
            time.sleep(0.02)
        self.browser.click("#stop")
        ending = self.browser.wait_for(
            "return !window.fwxPage.running() && window.fwxPage.lastExit()", 30)
        self.assertEqual(ending["code"], 0x23)
        self.assertEqual(self.server.events[-1], ("close",))
        # The next run, with a modem that starts afresh, opens a port again and downloads.
        modem.kill()
        fresh = StandaloneModem(QUICK)
        self.addCleanup(fresh.close)
        self.use_bridge(fresh.pty)
        self.browser.run("window.fwxPageStopped = window.fwxPage.lastExit()")
        self.browser.click("#start")
        ending = self.browser.wait_for(
            "return !window.fwxPage.running() && window.fwxPage.lastExit() !== fwxPageStopped &&"
            " window.fwxPage.lastExit()", 120)
        self.assertEqual(ending["code"], 0, ending)

    def test_hex_files_are_checked_as_fwx_pack_checks_them(self):
        folder = tempfile.mkdtemp(prefix="fwx-page-hex-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(PAYLOAD, "modemcode.hex"), encoding="ascii") as good:
            lines = good.read().splitlines(keepends=True)
        # A checksum off by one on the third line.
        broken = lines[2].rstrip("\r\n")
        broken = broken[:-2] + f"{(int(broken[-2:], 16) + 1) & 0xFF:02X}" + "\n"
        bad = os.path.join(folder, "damaged.hex")
        with open(bad, "w", encoding="ascii") as out:
            out.writelines(lines[:2] + [broken] + lines[3:])
        shown = self.give_hex_files(os.path.join(PAYLOAD, "loader.hex"), bad)
        self.assertTrue(shown.startswith("Refused: damaged.hex:3: "), shown)
        # The page's own payload stays: a run carries the as-built modem code.
        self.set_field("sim-options", "fast")
        ending = self.run_fwx("/q")
        self.assertEqual(ending["code"], 0, ending["messages"])
        self.assertNotEqual(json.loads(ending["summary"])["modem_code_crc16"], SHORT_CRC)
        # A good pair is taken, with its label and CRC shown, the loader known by its name
        # whichever comes first.
        shown = self.give_hex_files(os.path.join(PAYLOAD, "modemcode.hex"),
                                    os.path.join(PAYLOAD, "loader.hex"), "release 9")
        self.assertIn("release 9; modem code CRC-16 " + SHORT_CRC + "; loader 1343 bytes",
                      shown)


if __name__ == "__main__":
    unittest.main()
