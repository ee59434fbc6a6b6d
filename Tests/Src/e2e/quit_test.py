#!/usr/bin/python3
"""End-to-end: ending the program in the middle of things loses nothing.

The real program under X (Xvfb) against kettro-sim on the JACK server of JACK_DEFAULT_SERVER,
with a private home and temporary folder. The stand-in answers 60 ms late, so that a bank
transfer lasts long enough to be interrupted.

1. A fresh home: the program finds the stand-in by itself, then SIGTERM (a logout, `kill`). The program ends with 0 and the ports are in the settings: the next start opens
   them without the dialog.
2. A Get of kit bank A, then a Send of that archive to bank B. While the Send runs, File > Exit
   asks first and says that the bank will be partly written; "No" keeps the Send going, and
   it ends as usual.
3. SIGTERM during a Get: the program ends with 0, leaves no working folder in its temporary
   folder and no archive, and still knows its ports.
4. SIGTERM right after the Send dialog was cancelled, and SIGTERM while a message box (About)
   waits for an answer: the program ends with 0 each time.

Usage: with-jack.sh -p 1024 dbus-run-session -- quit_test.py <kettro-manager> <kettro-sim>
           [screenshot folder]
"""
import glob
import os
import signal
import sys

from harness import (MainWindow, Scenario, application, choose_menu, click, fail, find, find_all,
                     get_kits, run, set_checked, wait_for, window)

PORT_DIALOG = "MIDI Interfaces"


def terminate(program, what):
    program.signal(signal.SIGTERM)
    code = program.wait_exit(what)
    if code != 0:
        fail("%s ended with %d" % (what, code))


def ports_remembered(home):
    config = home.read_config()
    return (config.get("MIDI/In", {}).get("Name") == "Kettro Out:Kettro"
            and config.get("MIDI/Out", {}).get("Name") == "Kettro In:Kettro")


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, work, home = scene.shots, scene.work, scene.home
        scene.stand_in(sim_exe, "--delay", "60")

        def start():
            return scene.start(exe, cwd=work)

        # 1. Ports found, then SIGTERM.
        first = start()
        frame = first.frame()
        MainWindow(frame).wait_status("Ready to roll")
        terminate(first, "the program after SIGTERM")
        if not ports_remembered(home):
            fail("the chosen ports are not in the settings: %s" % home.read_config())

        # 2. A Send asks before it is abandoned. Bank files go to the scratch folder.
        config = home.read_config()
        config["MIDI/Out"]["WorkingDir"] = work
        home.write_config(config)
        second = start()
        frame = second.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")
        if window(second.pid, PORT_DIALOG) is not None:
            fail("the port dialog opened although the ports are remembered")
        get_kits(second, main_window, "kits")
        wait_for("the Get to end", lambda: main_window.status().endswith(
            "stored in bank archive.") or None, timeout=90)
        archive = os.path.join(work, "kits.kxr_kitbank")
        if not os.path.exists(archive):
            fail("no archive after the Get")

        choose_menu(frame, "File", "Send Kit Bank To Drum...")
        dialog = second.window("Send Kettro Kit Bank")
        click(find(dialog, "push button", "Select File..."))
        chooser = second.window("Please select a bank file to send")
        files = wait_for("the file list", lambda: find(chooser, "table", "Files"))
        click(wait_for("the archive in the file list",
                       lambda: find(files, "table cell", "kits.kxr_kitbank")), times=2)
        second.wait_closed("Please select a bank file to send")
        # The plain Send: no safety copy, no read-back.
        for box in ("Keep a safety copy first", "Verify after sending"):
            set_checked(dialog, box, False)
        click(find(dialog, "push button", "Send"))
        second.wait_closed("Send Kettro Kit Bank")
        question = wait_for("the question about empty slots",
                            lambda: find(application(second.pid), "alert"))
        click(find(question, "push button", "Yes"))
        main_window.wait_status("Sending Kit Bank...", timeout=5)

        choose_menu(frame, "File", "Exit")
        box = wait_for("the question before quitting", lambda: next(
            (label for label in find_all(application(second.pid), "label")
             if label.name.startswith("A Send is running.")), None))
        if "Bank A will be partly written" not in box.name:
            fail("the question does not name the bank: %r" % box.name)
        alert = find(application(second.pid), "alert")
        shots.take("quit-during-send", [frame, alert])
        click(find(alert, "push button", "No"))
        wait_for("the Send to end",
                 lambda: main_window.status().endswith("kept what they held.") or None,
                 timeout=90)
        if second.proc.poll() is not None:
            fail("the program ended although the user said No")
        second.exit(frame)

        # 3. SIGTERM during a Get.
        third = start()
        frame = third.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")
        get_kits(third, main_window, "interrupted")
        shots.take("get-running", [frame])
        terminate(third, "the program after SIGTERM during a Get")
        left = glob.glob(os.path.join(home.tmp, "kettro-manager-*", ".bank_in_progress*"))
        if left:
            fail("working folders left behind: %s" % left)
        if glob.glob(os.path.join(work, "*interrupted*")):
            fail("an interrupted Get left a file")
        if not ports_remembered(home):
            fail("the ports were lost: %s" % home.read_config())

        # 4. SIGTERM with a dialog just ended, and with a message box open.
        fourth = start()
        frame = fourth.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")
        main_window.click_button("Send Bank")
        dialog = fourth.window("Send Kettro Kit Bank")
        click(wait_for("the Cancel button", lambda: find(dialog, "push button", "Cancel")))
        terminate(fourth, "the program after SIGTERM right after Cancel in the Send dialog")

        fifth = start()
        frame = fifth.frame()
        MainWindow(frame).wait_status("Ready to roll")
        choose_menu(frame, "Help", "About...")
        box = wait_for("the About box", lambda: find(application(fifth.pid), "alert"))
        shots.take("about-box", [frame, box])
        terminate(fifth, "the program after SIGTERM with the About box open")


if __name__ == "__main__":
    run(main)
