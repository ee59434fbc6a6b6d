#!/usr/bin/python3
"""End-to-end: connecting to the stand-in instrument, as a user does it.

The real program under X (Xvfb) against kettro-sim on the JACK server of JACK_DEFAULT_SERVER,
with a private home. The stand-in answers 600 ms late, so that the short disconnected state
during a new handshake can be seen.

1. First start, no instrument anywhere: the search finds nothing and the port dialog opens
   once, centred on the window; Cancel leaves the window disconnected with "Please select MIDI
   ports to get started", the MIDI commands on and the bank commands off.
2. Next start (nothing was chosen, still no instrument): the dialog again. The stand-in starts
   while it is open and its ports appear in the lists; choosing them gives "Ready to roll",
   "Connected" and every command on. Test drops the indicator to
   "Disconnected" with the bank commands off, then comes back to "Connected".
   At exit the working folder is stored: the documents folder, as nothing was stored before.
3. A start with the ports remembered reopens them without the dialog. A stored working folder
   that no longer exists gives way to the documents folder; one that exists is kept.

Usage: with-jack.sh -p 1024 dbus-run-session -- connection_test.py <kettro-manager>
           <kettro-sim> [screenshot folder]
"""
import os
import sys
import time

from harness import (MainWindow, Scenario, choose_ports, click, extents, fail, find, run, wait_for,
                     window, x_icon_sizes)

PORT_DIALOG = "MIDI Interfaces"
SELECT_PORTS = "Please select MIDI ports to get started"


def expect_no_window(program, title, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if window(program.pid, title) is not None:
            fail("window '%s' is open" % title)
        time.sleep(0.1)


def expect_centred(dialog, frame):
    dx, dy, dw, dh = extents(dialog)
    fx, fy, fw, fh = extents(frame)
    off = (abs((dx + dw / 2) - (fx + fw / 2)), abs((dy + dh / 2) - (fy + fh / 2)))
    if max(off) > 40:
        fail("port dialog at %r, the window at %r: not centred on it"
             % ((dx, dy, dw, dh), (fx, fy, fw, fh)))


def stored_working_dir(home):
    return home.read_config().get("MIDI/Out", {}).get("WorkingDir")


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, work, home = scene.shots, scene.work, scene.home
        # The documents folder as the desktop names it, apart from the home folder and from
        # the folder the program is started in, so that each fallback can be told apart.
        documents = os.path.join(home.path, "Dokumente")
        os.makedirs(documents)
        with open(os.path.join(home.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n')
        start_dir = scene.folder("cwd")

        def start():
            return scene.start(exe, cwd=start_dir)

        # 1. First start, dialog cancelled.
        first = start()
        frame = first.frame()
        dialog = first.window(PORT_DIALOG)
        expect_centred(dialog, frame)
        # The window and the dialog carry the program's icon, in the sizes desktops pick from.
        for title in ("Kettro Manager", PORT_DIALOG):
            wait_for("the icon of '%s'" % title,
                     lambda title=title: (16, 16) in x_icon_sizes(first.pid, title)
                     and (48, 48) in x_icon_sizes(first.pid, title))
        shots.take("01-port-dialog", [frame, dialog])
        click(find(dialog, "push button", "Cancel"))
        first.wait_closed(PORT_DIALOG)
        main_window = MainWindow(frame)
        main_window.wait_status(SELECT_PORTS)
        expect_no_window(first, PORT_DIALOG, 1.5)  # once only
        if main_window.indicator() != "Disconnected":
            fail("indicator '%s' after a cancelled port dialog" % main_window.indicator())
        main_window.expect_commands(midi=True, bank=False)
        shots.take("02-cancelled", [frame])
        first.exit(frame)

        # 2. Nothing remembered: the dialog again; choose the stand-in.
        second = start()
        frame = second.frame()
        main_window = MainWindow(frame)
        dialog = second.window(PORT_DIALOG)
        scene.stand_in(sim_exe, "--delay", "600")
        choose_ports(dialog)
        second.wait_closed(PORT_DIALOG)
        main_window.wait_status("Ready to roll")
        if main_window.indicator() != "Connected":
            fail("indicator '%s' after the handshake" % main_window.indicator())
        main_window.expect_commands(midi=True, bank=True)
        shots.take("03-connected", [frame])

        # Test: disconnected during the new handshake, connected after it.
        click(main_window.button("Test"))
        wait_for("the indicator to drop", lambda: main_window.indicator() == "Disconnected",
                 timeout=5, interval=0.05)
        main_window.expect_commands(midi=True, bank=False)
        if main_window.status() not in ("Handshaking...", "Ready to roll"):
            fail("status '%s' during the new handshake" % main_window.status())
        wait_for("the indicator to come back", lambda: main_window.indicator() == "Connected",
                 timeout=10, interval=0.05)
        main_window.wait_status("Ready to roll")
        main_window.expect_commands(midi=True, bank=True)
        second.exit(frame)
        if stored_working_dir(home) != documents:
            fail("stored working folder %r, expected the documents folder %r"
                 % (stored_working_dir(home), documents))

        # 3. Remembered ports, a stored folder that is gone, then one that exists.
        cases = [(os.path.join(work, "gone"), documents),
                 (work, work)]
        for stored, expected in cases:
            config = home.read_config()
            config.setdefault("MIDI/Out", {})["WorkingDir"] = stored
            home.write_config(config)
            program = start()
            frame = program.frame()
            main_window = MainWindow(frame)
            main_window.wait_status("Ready to roll")
            if window(program.pid, PORT_DIALOG) is not None:
                fail("the port dialog opened although the ports are remembered")
            program.exit(frame)
            if stored_working_dir(home) != expected:
                fail("stored %r became %r, expected %r"
                     % (stored, stored_working_dir(home), expected))


if __name__ == "__main__":
    run(main)
