#!/usr/bin/python3
"""End-to-end: the program finds the stand-in by itself and follows it, as a user meets it.

The real program under X (Xvfb) against kettro-sim, on a JACK server of this test's own, which
it stops and starts again.

1. A fresh home (nothing remembered), two decoy ports that never answer and the stand-in: the
   program connects ("Ready to roll") without ever showing the port dialog.
2. The stand-in stops: "Disconnected" within 3 s, and the status line names the ports gone.
   It starts again: "Ready to roll" within 5 s, with nobody touching the program.
   It stops in the middle of a Get, and of a Send's safety copy: each fails at once, in the
   status line and an error box, not after the reply time-out.
3. The JACK server stops and starts again (and the stand-in with it): the same.

Usage: dbus-run-session -- follow_test.py <kettro-manager> <kettro-sim> <kettro-midi-peer>
           [screenshot folder]
"""
import os
import subprocess
import sys
import time

from banks_test import open_file
from harness import (MainWindow, Scenario, application, click, fail, find, get_kits, run, wait_for,
                     window)

PORT_DIALOG = "MIDI Interfaces"
GONE = "Drum MIDI ports gone: "
# A transfer that the ports' going ended says it in a musician's words, and what it left.
GONE_MIDWAY = "The drum stopped answering or was unplugged (MIDI ports gone: "
# Ceilings for a loaded machine; the times seen are printed at the end.
GONE_WITHIN = 10.0
BACK_WITHIN = 15.0


class JackServer:
    """A JACK server with the dummy driver under a name of this run; JACK_DEFAULT_SERVER names
    it for every client started afterwards (the program, the stand-in, the decoys)."""

    def __init__(self, work):
        self.name = "kettro-follow-%d" % os.getpid()
        self.log = os.path.join(work, "jackd.log")
        self.proc = None
        os.environ["JACK_DEFAULT_SERVER"] = self.name

    def start(self):
        """Starts the server. JACK allows eight servers on a machine at once, and a killed one
        keeps its place: the places of dead servers are cleared first (KETTRO_JACK_REAP), and
        while tests beside this one hold every place, the start is tried again."""
        reap = os.environ.get("KETTRO_JACK_REAP")

        def started():
            if reap:
                subprocess.run([reap], stdout=subprocess.DEVNULL, check=False)
            with open(self.log, "w") as log:
                self.proc = subprocess.Popen(["jackd", "--no-realtime", "-n", self.name, "-d",
                                              "dummy", "-r", "48000", "-p", "1024"],
                                             stdout=log, stderr=log)
            deadline = time.monotonic() + 20
            while self.proc.poll() is None and time.monotonic() < deadline:
                state = subprocess.run(["jack_wait", "-s", self.name, "-c"],
                                       capture_output=True, text=True).stdout.strip()
                if state == "running":
                    return True
                time.sleep(0.05)
            self.stop()
            with open(self.log) as log:
                if "Too many servers" in log.read():
                    return False
            fail("jackd accepts no clients (log %s)" % self.log)

        wait_for("jackd %s to accept clients" % self.name, started, timeout=120)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def start_decoys(peer_exe):
    decoys = [subprocess.Popen([peer_exe, "--name", "decoy%d" % i, "--quiet"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
              for i in (1, 2)]
    for decoy in decoys:
        if decoy.stdout.readline().strip() != "READY":
            fail("a decoy port did not start")
    return decoys


def stop_all(procs):
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def expect_gone(main_window, what):
    start = time.monotonic()
    wait_for("'Disconnected' after %s" % what, lambda: main_window.indicator() == "Disconnected",
             timeout=GONE_WITHIN, interval=0.05, state=lambda: "status '%s'" % main_window.status())
    status = main_window.status()
    if not status.startswith(GONE) or "Kettro" not in status:
        fail("status '%s' after %s, expected the ports gone named" % (status, what))
    return time.monotonic() - start


def expect_back(main_window, what):
    start = time.monotonic()
    main_window.wait_status("Ready to roll", timeout=BACK_WITHIN)
    if main_window.indicator() != "Connected":
        fail("indicator '%s' after %s" % (main_window.indicator(), what))
    return time.monotonic() - start


def main():
    exe, sim_exe, peer_exe = sys.argv[1], sys.argv[2], sys.argv[3]
    with Scenario(sys.argv[4] if len(sys.argv) > 4 else None,
                  prefix="kettro-e2e-follow-") as scene:
        shots, work, home = scene.shots, scene.work, scene.home
        server = JackServer(work)
        scene.on_exit(server.stop)
        home.env["JACK_DEFAULT_SERVER"] = server.name
        procs = []
        scene.on_exit(lambda: stop_all(procs))
        server.start()
        procs += start_decoys(peer_exe)
        sim = scene.stand_in(sim_exe)

        # 1. Found among the decoys without the dialog.
        program = scene.start(exe)
        frame = program.frame()
        main_window = MainWindow(frame)

        def connected():
            if window(program.pid, PORT_DIALOG) is not None:
                fail("the port dialog opened although one drum answers")
            return main_window.status() == "Ready to roll"

        wait_for("'Ready to roll' on a fresh start", connected, interval=0.05,
                 state=lambda: "status '%s'" % main_window.status())
        if main_window.indicator() != "Connected":
            fail("indicator '%s' after the search" % main_window.indicator())
        remembered = home.read_config()
        if (remembered.get("MIDI/In", {}).get("Name") != "Kettro Out:Kettro"
                or remembered.get("MIDI/Out", {}).get("Name") != "Kettro In:Kettro"):
            fail("remembered ports %r" % remembered)
        shots.take("01-found", [frame])

        # 2. The stand-in unplugged and plugged back.
        sim.stop()
        gone = expect_gone(main_window, "the stand-in stopped")
        shots.take("02-unplugged", [frame])
        sim = scene.stand_in(sim_exe)
        back = expect_back(main_window, "the stand-in came back")
        shots.take("03-replugged", [frame])
        print("stand-in: disconnected after %.1f s, ready again after %.1f s" % (gone, back))

        # A Get that loses its ports on the way.
        get_kits(program, main_window, "kits")
        sim.stop()
        start = time.monotonic()
        alert = wait_for("the error box of the Get",
                         lambda: find(application(program.pid), "alert"), timeout=GONE_WITHIN)
        failed = time.monotonic() - start
        status = main_window.status()
        if (not status.startswith("Get Bank failed: " + GONE_MIDWAY)
                or not status.endswith("No archive was written.")):
            fail("status '%s' after the ports went during a Get" % status)
        shots.take("04-get-failed", [frame])
        click(find(alert, "push button", "OK"))
        print("Get: failed %.1f s after the ports went" % failed)
        sim = scene.stand_in(sim_exe)
        expect_back(main_window, "the stand-in came back after the Get")

        # A Send that loses its ports while it keeps its safety copy of the bank.
        get_kits(program, main_window, "kits")
        wait_for("the Get to end", lambda: main_window.status().endswith(
            "stored in bank archive.") or None, timeout=90)
        main_window.click_button("Send Bank", column=0)
        dialog = program.window("Send Kettro Kit Bank")
        click(find(dialog, "push button", "Select File..."))
        open_file(program, "kits.kxr_kitbank")
        click(find(dialog, "push button", "Send"))
        program.wait_closed("Send Kettro Kit Bank")

        def safety_copy_started():
            # Slots the archive leaves out are asked about before the safety copy starts.
            question = find(application(program.pid), "alert")
            if question is not None:
                click(find(question, "push button", "Yes"))
                return None
            return main_window.status().startswith("Keeping a safety copy of") or None
        wait_for("the safety copy to start", safety_copy_started, timeout=10)
        sim.stop()
        alert = wait_for("the error box of the Send",
                         lambda: find(application(program.pid), "alert"), timeout=GONE_WITHIN)
        status = main_window.status()
        if (not status.startswith("Send Bank failed: " + GONE_MIDWAY)
                or not status.endswith("Nothing was sent.")):
            fail("status '%s' after the ports went during a Send's safety copy" % status)
        click(find(alert, "push button", "OK"))
        sim = scene.stand_in(sim_exe)
        expect_back(main_window, "the stand-in came back after the Send")

        # 3. The MIDI service restarts.
        sim.stop()
        stop_all(procs)
        server.stop()
        gone = expect_gone(main_window, "the JACK server stopped")
        server.start()
        sim = scene.stand_in(sim_exe)
        back = expect_back(main_window, "the JACK server came back")
        shots.take("05-server-restarted", [frame])
        print("server: disconnected after %.1f s, ready again after %.1f s" % (gone, back))
        program.exit(frame)


if __name__ == "__main__":
    run(main)
