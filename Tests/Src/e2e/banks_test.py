#!/usr/bin/python3
"""End-to-end: getting and sending banks, as a user does it.

The real program under X (Xvfb) against kettro-sim on the JACK server of JACK_DEFAULT_SERVER,
with a private home in which the stand-in's ports are remembered and the working folder is a
scratch folder.

1. Kit bank A is got through the Get button, the Get dialog and the save dialog, under a name
   typed without extension: "N Kits stored in bank archive." (N: the programs the stand-in
   holds in bank A; it leaves some slots empty) and a bank archive of those N program files in
   the working folder.
2. That file is sent to kit bank B through File > Send Kit Bank, the open dialog and the bank
   chooser, with the safety copy and the read-back turned off. The window asks first about
   the slots the archive leaves out; after "Yes":
   "N Kits sent to Bank B. M slots not in the archive kept what they held." and the stand-in's
   bank B holds bank A's programs.
3. A drum bank Get is cancelled with the window's Cancel button: "Get Bank cancelled", no
   archive, the commands back on.
4. A bank file whose first program does not match its checksum: the "Send Bank" error box
   naming the file, and no other window (the toolkit's log window once came up on top of it).

Usage: with-jack.sh -p 1024 dbus-run-session -- banks_test.py <kettro-manager> <kettro-sim>
           [screenshot folder]
"""
import os
import shutil
import struct
import sys
import time
import zipfile

from harness import (MainWindow, Scenario, application, choose_menu, click, extents, fail, find,
                     find_all, is_enabled, pointer_away, run, sent_form, set_checked, set_text,
                     wait_for, x_window_titles)
import pyatspi  # noqa: E402 (after harness, which points it at the test's own bus)


def expect_windows(program, titles, seconds=1.0):
    """The program shows these windows and no other for a while: a log window of the toolkit
    would come up at its next idle time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shown = x_window_titles(program.pid)
        if shown != titles:
            fail("windows %s, expected only %s" % (shown, titles))
        time.sleep(0.1)


def save_as(program, name):
    """Answers the save dialog of a Get: name into the name field, then Save."""
    chooser = program.window("Save file as...")
    set_text(wait_for("the name field", lambda: find(chooser, "text")), name)
    click(find(chooser, "push button", "Save"))
    program.wait_closed("Save file as...")


def open_file(program, path, title="Please select a bank file to send"):
    """Answers the open dialog of a Send (or the one of that title) with a double click on the
    file, which lies in the folder the dialog starts in (the working folder)."""
    chooser = program.window(title)
    files = wait_for("the file list", lambda: find(chooser, "table", "Files"))
    name = os.path.basename(path)
    cell = wait_for("%s in the file list" % name, lambda: find(files, "table cell", name))
    click(cell, times=2)
    program.wait_closed(title)


def choose_bank(dialog, bank):
    combo = find(dialog, "combo box")
    x, y, w, h = extents(combo)
    click(combo, at=(w - 10, h // 2))  # the arrow opens the list
    item = wait_for("list entry " + bank, lambda: _showing_item(dialog, bank), timeout=10)
    click(item)
    wait_for("bank chooser to show " + bank, lambda: find(dialog, "combo box").name == bank)


def _showing_item(dialog, name):
    for item in find_all(dialog, "menu item", name):
        if item.getState().contains(pyatspi.STATE_SHOWING):
            return item
    return None


def entries(bank):
    """The entry numbers of the programs in a bank listing of the stand-in."""
    return [int(line.split()[0]) for line in bank]


def check_kit_archive(path, bank):
    """The archive holds one valid program file per program of the stand-in's bank."""
    if not os.path.exists(path):
        fail("no bank archive at " + path)
    with zipfile.ZipFile(path) as archive:
        names = sorted(archive.namelist())
        expected = ["Kit %03d.kxrk" % i for i in entries(bank)]
        if names != expected:
            fail("archive entries %s" % names)
        bad = archive.testzip()
        if bad is not None:
            fail("archive entry %s is damaged" % bad)
        for name in names:
            if archive.read(name)[:4] != b"CBIN":
                fail("%s is not a program file" % name)


def corrupt_copy(source, target):
    """A copy of the archive with one byte of the first entry's data changed (CRC mismatch)."""
    shutil.copyfile(source, target)
    with open(target, "r+b") as f:
        header = f.read(30)
        name_len, extra_len = struct.unpack("<HH", header[26:30])
        offset = 30 + name_len + extra_len + 40  # inside the program data
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0x5A]))


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, home = scene.shots, scene.home
        banks = scene.folder("banks")
        home.remember_stand_in(banks)
        sim = scene.stand_in(sim_exe)
        program = scene.start(exe)
        frame = program.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")
        # Empty slots are skipped: the count is that of the stand-in's programs.
        bank_a = sim.bank("kit:A")
        kits = len(bank_a)

        # 1. Get kit bank A into a named file.
        started = time.monotonic()
        main_window.click_button("Get Bank", column=0)  # the Kit column
        dialog = program.window("Get Kettro Kit Bank")
        if find(dialog, "combo box").name != "Bank A":
            fail("the Get dialog starts on '%s'" % find(dialog, "combo box").name)
        shots.take("get-dialog", [frame, dialog])
        click(find(dialog, "push button", "Save To File..."))
        save_as(program, "kit-bank-a")
        program.wait_closed("Get Kettro Kit Bank")
        main_window.wait_status("Getting Kit Bank...", timeout=5)
        main_window.expect_commands(midi=False, bank=False)
        if not is_enabled(main_window.button("Cancel")):
            fail("Cancel is off during a Get")
        main_window.wait_status("%d Kits stored in bank archive." % kits, timeout=90)
        main_window.expect_commands(midi=True, bank=True)
        print("Get of kit bank A: %.1f s" % (time.monotonic() - started))
        shots.take("get-done", [frame])
        archive = os.path.join(banks, "kit-bank-a.kxr_kitbank")
        check_kit_archive(archive, bank_a)

        # 2. Send it to kit bank B.
        choose_menu(frame, "File", "Send Kit Bank To Drum...")
        dialog = program.window("Send Kettro Kit Bank")
        send = find(dialog, "push button", "Send")
        if find(dialog, "label", "No file selected") is None or is_enabled(send):
            fail("the Send dialog does not start without a file and with Send off")
        click(find(dialog, "push button", "Select File..."))
        open_file(program, archive)
        wait_for("the chosen file's name", lambda: find(dialog, "label", "kit-bank-a.kxr_kitbank"))
        choose_bank(dialog, "Bank B")
        # The plain Send: no safety copy, no read-back.
        for box in ("Keep a safety copy first", "Verify after sending"):
            set_checked(dialog, box, False)
        shots.take("send-dialog", [frame, dialog])
        click(find(dialog, "push button", "Send"))
        program.wait_closed("Send Kettro Kit Bank")
        # The archive leaves the stand-in's empty slots out: the window says so first.
        empty = 50 - kits
        question = wait_for("the question about empty slots",
                            lambda: find(application(program.pid), "alert"))
        shots.take("send-empty-slots", [frame, question])
        click(find(question, "push button", "Yes"))
        main_window.wait_status("%d Kits sent to Bank B. %d slots not in the archive kept what "
                                "they held." % (kits, empty), timeout=90)
        shots.take("send-done", [frame])
        # A Send writes the programs of the file; slots it has no program for keep theirs.
        bank_b = sim.bank("kit:B")
        differ = [line.split()[0] for line in sent_form(bank_a) if line not in bank_b]
        if differ:
            fail("the stand-in's bank B differs from bank A at entries %s" % differ)

        # 3. Cancel during a Get.
        choose_menu(frame, "File", "Get Sound Bank From Drum..")
        dialog = program.window("Get Kettro Drum Bank")
        click(find(dialog, "push button", "Save To File..."))
        save_as(program, "drums")
        main_window.wait_status("Getting Drum Bank...", timeout=5)
        main_window.click_button("Cancel")
        main_window.wait_status("Get Bank cancelled", timeout=10)
        main_window.expect_commands(midi=True, bank=True)
        if os.path.exists(os.path.join(banks, "drums.kxr_drumbank")):
            fail("a cancelled Get left a bank archive")

        # 4. A damaged bank file.
        bad = os.path.join(banks, "damaged.kxr_kitbank")
        corrupt_copy(archive, bad)
        choose_menu(frame, "File", "Send Kit Bank To Drum...")
        dialog = program.window("Send Kettro Kit Bank")
        click(find(dialog, "push button", "Select File..."))
        open_file(program, bad)
        wait_for("the chosen file's name", lambda: find(dialog, "label", "damaged.kxr_kitbank"))
        click(find(dialog, "push button", "Send"))
        pointer_away()  # tooltips are windows too
        message = "Bank archive seems corrupt"
        box = wait_for("the error box naming the file", lambda: next(
            (label for label in find_all(application(program.pid), "label")
             if label.name.startswith(message + "\n" + bad)), None))
        expect_windows(program, ["Kettro Manager", "Send Bank"])
        box = find(application(program.pid), "alert")
        shots.take("send-error", [frame, box])
        click(find(box, "push button", "OK"))
        pointer_away()
        wait_for("the error box to close",
                 lambda: x_window_titles(program.pid) == ["Kettro Manager"] or None)
        expect_windows(program, ["Kettro Manager"])
        main_window.wait_status(message)
        if sim.bank("kit:B") != bank_b:
            fail("a damaged bank file changed the stand-in's bank B")

        program.exit(frame)
        # The Send dialog's check boxes are remembered as they were left.
        remembered = home.read_config().get("Send")
        if remembered != {"KeepSafetyCopy": "0", "VerifyAfterSending": "0"}:
            fail("the Send dialog's check boxes were remembered as %s" % remembered)


if __name__ == "__main__":
    run(main)
