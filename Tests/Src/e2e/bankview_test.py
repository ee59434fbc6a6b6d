#!/usr/bin/python3
"""End-to-end: a look inside a bank file, and a transfer that shows where it stands.

The real program under X (Xvfb) against kettro-sim (seed 6: kit bank A holds 47 programs,
3 slots empty) on the JACK server of JACK_DEFAULT_SERVER, with a private home.

1. Kit bank A is got through the window into a file with a long name. While it runs, the
   window shows "Kit Bank A" and "program N of 50" beside Cancel.
2. File > Open Bank File... shows that file: "Kit bank archive: 47 programs", the 3 empty
   slots named, and a table of 47 rows.
3. "Send To Drum..." there opens the Send Kit Bank dialog with the file chosen (its long name
   shortened in the middle, the whole path as tooltip); it is cancelled and nothing is sent.
4. A copy whose first program fails its checksum: that row reads "damaged", the reason is
   shown, and "Send To Drum..." is off.
5. Keys: Return in the Get Drum Bank dialog is "Save To File...", and Escape during that Get
   cancels it: "Get Bank cancelled", no archive.

Usage: with-jack.sh -p 1024 dbus-run-session -- bankview_test.py <kettro-manager> <kettro-sim>
           [screenshot folder]
"""
import os
import subprocess
import sys
import zipfile

from banks_test import open_file, save_as
from harness import (MainWindow, Scenario, choose_menu, click, extents, fail, find, find_all,
                     is_enabled, run, wait_for)

OPEN_TITLE = "Please select a bank file to open"
LONG_NAME = "Kit Bank A for the December club tour, second night, final mix with extra toms"


def damaged_copy(source, target):
    """A copy of the archive whose first program has one body byte changed: the zip entry is
    sound, the program's own checksum no longer matches."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as dst:
        for index, info in enumerate(src.infolist()):
            data = bytearray(src.read(info))
            if index == 0:
                data[30] ^= 0x5A  # after the 24-byte header
            dst.writestr(info.filename, bytes(data))


def key(name, over):
    """The key, to the window under the pointer, which is put over the widget `over` first
    (without a window manager the keyboard goes where the pointer is)."""
    x, y, w, h = extents(over)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)],
                   check=True)
    subprocess.run(["xdotool", "key", name], check=True)


def label_starting(node, prefix):
    return next((label for label in find_all(node, "label") if label.name.startswith(prefix)),
                None)


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, home = scene.shots, scene.home
        banks = scene.folder("banks")
        home.remember_stand_in(banks)
        sim = scene.stand_in(sim_exe, "--seed", "6")
        held = [int(line.split()[0]) for line in sim.bank("kit:A")]
        if len(held) != 47:
            fail("the stand-in's kit bank A holds %d programs, not 47" % len(held))
        empty = [entry for entry in range(50) if entry not in held]

        program = scene.start(exe)
        frame = program.frame()
        main_window = MainWindow(frame)
        main_window.wait_status("Ready to roll")

        # 1. The Get, and where it stands.
        main_window.click_button("Get Bank", column=0)
        dialog = program.window("Get Kettro Kit Bank")
        click(find(dialog, "push button", "Save To File..."))
        save_as(program, LONG_NAME)
        position = wait_for("the program count beside Cancel",
                            lambda: label_starting(frame, "program "), timeout=10)
        if find(frame, "label", "Kit Bank A") is None:
            fail("the transfer's bank is not shown beside Cancel")
        count = position.name.split()
        if len(count) != 4 or count[2] != "of" or count[3] != "50" or \
                not 1 <= int(count[1]) <= 50:
            fail("the program count reads '%s'" % position.name)
        shots.take("transfer-position", [frame])
        main_window.wait_status("47 Kits stored in bank archive.", timeout=90)
        if label_starting(frame, "program ") is not None:
            fail("the program count stays after the transfer")
        archive = os.path.join(banks, LONG_NAME + ".kxr_kitbank")
        if not os.path.exists(archive):
            fail("no bank archive at " + archive)

        # 2. The look inside it.
        choose_menu(frame, "File", "Open Bank File\u2026")
        open_file(program, archive, OPEN_TITLE)
        view = program.window("Bank File")
        if find(view, "label", "Kit bank archive: 47 programs") is None:
            fail("the view does not name the kind and count: %s"
                 % [label.name for label in find_all(view, "label")])
        slots = "Empty slots: " + ", ".join("%03d" % entry for entry in empty)
        if find(view, "label", slots) is None:
            fail("the view does not name the empty slots '%s'" % slots)
        table = wait_for("the table of programs", lambda: find(view, "table"))
        rows = table.queryTable().nRows
        if rows != 47:
            fail("the table lists %d programs, not 47" % rows)
        shots.take("bank-view", [view])

        # 3. On to the Send dialog, which is cancelled.
        send_on = find(view, "push button", "Send To Drum...")
        if not is_enabled(send_on):
            fail("'Send To Drum...' is off for a sendable file while connected")
        click(send_on)
        program.wait_closed("Bank File")
        dialog = program.window("Send Kettro Kit Bank")
        shown = wait_for("the chosen file's name", lambda: label_starting(dialog, "Kit Bank A"))
        if "..." not in shown.name or not shown.name.endswith(".kxr_kitbank"):
            fail("the long file name is shown as '%s'" % shown.name)
        if shown.description != archive:
            fail("the file name's tooltip is '%s', not the whole path" % shown.description)
        if not is_enabled(find(dialog, "push button", "Send")):
            fail("Send is off with the file chosen")
        shots.take("send-from-view", [frame, dialog])
        click(find(dialog, "push button", "Cancel"))
        program.wait_closed("Send Kettro Kit Bank")
        main_window.expect_commands(midi=True, bank=True)
        if [int(line.split()[0]) for line in sim.bank("kit:A")] != held:
            fail("the stand-in's bank A changed")

        # 4. A damaged copy.
        damaged = os.path.join(banks, "damaged.kxr_kitbank")
        damaged_copy(archive, damaged)
        choose_menu(frame, "File", "Open Bank File\u2026")
        open_file(program, damaged, OPEN_TITLE)
        view = program.window("Bank File")
        table = wait_for("the table of programs", lambda: find(view, "table"))
        marked = [cell for cell in find_all(table, "table cell") if cell.name == "damaged"]
        if len(marked) != 1 or table.queryTable().nRows != 47:
            fail("%d rows marked damaged of %d" % (len(marked), table.queryTable().nRows))
        if label_starting(view, "This file cannot be sent: Unable to open file") is None:
            fail("the view does not say why the file cannot be sent")
        if is_enabled(find(view, "push button", "Send To Drum...")):
            fail("'Send To Drum...' is on for a damaged file")
        shots.take("bank-view-damaged", [view])
        click(find(view, "push button", "Close"))
        program.wait_closed("Bank File")

        # 5. Return and Escape, as a keyboard gives them to the window under the pointer.
        main_window.click_button("Get Bank", column=1)
        dialog = program.window("Get Kettro Drum Bank")
        key("Return", over=find(dialog, "combo box"))
        save_as(program, "drums")
        main_window.wait_status("Getting Drum Bank...", timeout=10)
        key("Escape", over=main_window.button("Get Bank", column=1))
        main_window.wait_status("Get Bank cancelled", timeout=10)
        if os.path.exists(os.path.join(banks, "drums.kxr_drumbank")):
            fail("a Get cancelled with Escape left a bank archive")

        program.exit(frame)


if __name__ == "__main__":
    run(main)
