#!/usr/bin/python3
"""End-to-end: a Send that keeps a safety copy and verifies, its undo, and a backup of every
bank, as a user does them.

The real program under X (Xvfb) against kettro-sim on the JACK server of JACK_DEFAULT_SERVER,
with a private home (its data folder holds the safety copies) in which the stand-in's ports,
the working folder and the backup folder are remembered.

1. Kit bank A is got into a bank archive, which is sent to kit bank B with both check boxes of
   the Send dialog on, as they start: "N Kits sent to Bank B and verified.", the stand-in's
   bank B holds bank A's programs, and the one safety copy "Kit Bank B <date> <time>" holds
   bank B as it was before, program by program.
2. File > Undo Last Send, after one question that names the bank and the copy's time, puts the
   copy back, "Kit Bank B restored from <copy>.": the stand-in's bank B holds its old programs
   again.
3. File > Back Up All Banks into the remembered folder, which already holds one bank file:
   one question, then "12 banks backed up to <folder>." and each file holds the stand-in's
   bank, program by program. The stand-in is a build with 4 kit banks (12 banks in all): every
   bank is backed up all the same, in three quarters of the time (e2e-cli-backup backs up all
   16 banks of a build with 8).

Usage: with-jack.sh -p 1024 dbus-run-session -- safety_test.py <kettro-manager> <kettro-sim>
           [screenshot folder]
"""
import os
import sys
import time
import zipfile

from banks_test import choose_bank, open_file, save_as
from harness import (MainWindow, Scenario, application, choose_menu, click, fail, find, find_all,
                     is_enabled, run, sent_form, wait_for)
import pyatspi  # noqa: E402 (after harness, which points it at the test's own bus)

KIT_BANKS = ["A", "B", "C", "D"]
DRUM_BANKS = ["U%d" % n for n in range(1, 9)]


def listing(path):
    """The programs of a bank archive as the stand-in lists a bank: "entry version HEX", in
    entry order. A program file is a BIN container: 24-byte header (entry at 14, version at
    20, little-endian), the program's bytes, a 2-byte CRC."""
    lines = []
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            data = archive.read(name)
            if data[:4] != b"CBIN":
                fail("%s in %s is not a program file" % (name, path))
            entry = int.from_bytes(data[14:16], "little")
            version = int.from_bytes(data[20:24], "little")
            lines.append((entry, "%d %d %s" % (entry, version, data[24:-2].hex().upper())))
    return [line for _, line in sorted(lines)]


def answer(program, button):
    """Clicks the button of the message box that is open now."""
    box = wait_for("a message box", lambda: find(application(program.pid), "alert"))
    click(find(box, "push button", button))
    return box


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, home = scene.shots, scene.home
        banks = scene.folder("banks")
        backups = scene.folder("backups")
        home.remember_stand_in(banks, {"Backup": {"Folder": backups}})
        safety = os.path.join(home.data_home, "kettro-manager", "safety")
        sim = scene.stand_in(sim_exe, "--build", "128")
        program = scene.start(exe)
        frame = program.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")
        # 1. Kit bank A into a file, the file into kit bank B.
        bank_a = sim.bank("kit:A")
        bank_b = sim.bank("kit:B")
        choose_menu(frame, "File", "Get Kit Bank From Drum..")
        dialog = program.window("Get Kettro Kit Bank")
        click(find(dialog, "push button", "Save To File..."))
        save_as(program, "kits-a")
        main_window.wait_status("%d Kits stored in bank archive." % len(bank_a), timeout=90)
        archive = os.path.join(banks, "kits-a.kxr_kitbank")
        undo = find(frame, "menu item", "Undo Last Send")
        if undo is None or is_enabled(undo):
            fail("Undo Last Send is not there, or on without a safety copy")

        choose_menu(frame, "File", "Send Kit Bank To Drum...")
        dialog = program.window("Send Kettro Kit Bank")
        for box in ("Keep a safety copy first", "Verify after sending"):
            check = find(dialog, "check box", box)
            if check is None or not check.getState().contains(pyatspi.STATE_CHECKED):
                fail("the Send dialog's check box '%s' is missing or off" % box)
        click(find(dialog, "push button", "Select File..."))
        open_file(program, archive)
        wait_for("the chosen file's name", lambda: find(dialog, "label", "kits-a.kxr_kitbank"))
        choose_bank(dialog, "Bank B")
        shots.take("send-dialog", [frame, dialog])
        started = time.monotonic()
        click(find(dialog, "push button", "Send"))
        program.wait_closed("Send Kettro Kit Bank")
        # The archive leaves the stand-in's empty slots out: asked before anything is fetched.
        answer(program, "Yes")
        main_window.wait_status("Keeping a safety copy of Kit Bank B...", timeout=10)
        shots.take("send-safety-copy", [frame])
        main_window.wait_status("%d Kits sent to Bank B and verified." % len(bank_a),
                                timeout=120)
        print("Send with safety copy and verify: %.1f s" % (time.monotonic() - started))
        shots.take("send-verified", [frame])
        now_b = sim.bank("kit:B")
        differ = [line.split()[0] for line in sent_form(bank_a) if line not in now_b]
        if differ:
            fail("the stand-in's bank B differs from bank A at entries %s" % differ)
        copies = os.listdir(safety)
        if len(copies) != 1 or not copies[0].startswith("Kit Bank B 20") or \
                not copies[0].endswith(".kxr_kitbank"):
            fail("safety copies %s" % copies)
        if listing(os.path.join(safety, copies[0])) != bank_b:
            fail("the safety copy does not hold bank B as it was before the Send")

        # 2. Undo Last Send.
        main_window.wait_status("%d Kits sent to Bank B and verified." % len(bank_a))
        wait_for("Undo Last Send on", lambda: is_enabled(find(frame, "menu item",
                                                              "Undo Last Send")))
        choose_menu(frame, "File", "Undo Last Send")
        question = wait_for("the undo question", lambda: find(application(program.pid), "alert"))
        time_of_copy = copies[0][len("Kit Bank B 2026-12-15 "):-len(".kxr_kitbank")]
        text = " ".join(label.name for label in find_all(question, "label"))
        if "Kit Bank B" not in text or time_of_copy.replace("-", ":") not in text:
            fail("the undo question does not name the bank and the time %s: %r" %
                 (time_of_copy, text))
        shots.take("undo-question", [frame, question])
        # One question only: slots the copy leaves out were empty before the Send.
        click(find(question, "push button", "Yes"))
        main_window.wait_status("Kit Bank B restored from %s." % copies[0], timeout=120)
        restored = sim.bank("kit:B")
        differ = [line.split()[0] for line in sent_form(bank_b) if line not in restored]
        if differ:
            fail("after the undo, the stand-in's bank B differs at entries %s" % differ)

        # 3. Back Up All Banks, into the remembered folder that holds one bank file already.
        open(os.path.join(backups, "Kit Bank C.kxr_kitbank"), "wb").close()
        choose_menu(frame, "File", "Back Up All Banks\u2026")
        chooser = program.window("Choose a folder for the backup of every bank")
        wait_for("the folder chooser to start in the backup folder", lambda: find(
            chooser, "toggle button", os.path.basename(backups)))
        click(find(chooser, "push button", "Open") or find(chooser, "push button", "Select"))
        program.wait_closed("Choose a folder for the backup of every bank")
        question = wait_for("the replace question",
                            lambda: find(application(program.pid), "alert"))
        if "Kit Bank C.kxr_kitbank" not in " ".join(l.name for l in find_all(question, "label")):
            fail("the replace question does not name the file")
        click(find(question, "push button", "Yes"))
        started = time.monotonic()
        main_window.wait_status("Getting Kit Bank C...", timeout=60)
        shots.take("backup-running", [frame])
        outcome = "12 banks backed up to %s." % backups
        main_window.wait_status(outcome, timeout=300)
        print("Back Up All Banks: %.1f s" % (time.monotonic() - started))
        shots.take("backup-done", [frame])
        for kind, names, ext in (("kit", KIT_BANKS, "kxr_kitbank"),
                                 ("drum", DRUM_BANKS, "kxr_drumbank")):
            for name in names:
                path = os.path.join(backups, "%s Bank %s.%s" % (kind.capitalize(), name, ext))
                if not os.path.exists(path):
                    fail("no backup " + path)
                if listing(path) != sim.bank("%s:%s" % (kind, name)):
                    fail("%s does not hold the stand-in's bank" % path)

        program.exit(frame)


if __name__ == "__main__":
    run(main)
