#!/usr/bin/python3
"""End-to-end: a kit moved from one bank into a slot of another, as a user does it.

The real program under X (Xvfb) against kettro-sim (seed 6) on the JACK server of
JACK_DEFAULT_SERVER, with a private home; kettro-cli fetches the banks and compares the result.

1. kettro-cli gets kit banks A and B into the working folder.
2. File > Edit Bank File... opens Kit Bank A in the bank editor; its Compare With... opens Kit
   Bank B in a second editor beside it.
3. A program is dragged with the mouse from a slot of B's table onto a slot of A's whose
   program differs; A's table shows it there.
4. Save As writes A as edited to a new file, and `kettro-cli diff` of the fetched A and that file
   names that slot alone, "changed", exit 1.

Usage: with-jack.sh -p 1024 dbus-run-session -- editor_test.py <kettro-manager> <kettro-sim>
           <kettro-cli> [screenshot folder]
"""
import json
import os
import subprocess
import sys
import time

from banks_test import open_file
from harness import (Scenario, choose_menu, click, extents, fail, find, run, set_text, wait_for,
                     window)

OPEN_TITLE = "Please select a bank file to open"
EDITOR = " - Bank Editor"
PORTS = ["--in", "Kettro Out:Kettro", "--out", "Kettro In:Kettro"]
VISIBLE_ROWS = 20  # rows of the editor's table shown without scrolling


def cli(cli_exe, home, *args):
    """kettro-cli to its end: (status, stdout, stderr)."""
    proc = subprocess.run([cli_exe, *args], env=home.env, cwd=home.path, capture_output=True,
                          text=True, timeout=300)
    return proc.returncode, proc.stdout, proc.stderr


def cell(table, slot):
    """The table's cell that names the slot ("012")."""
    return wait_for("row %03d" % slot, lambda: find(table, "table cell", "%03d" % slot))


def drag(source, target):
    """Presses the mouse on source, moves it in steps onto target and lets go there."""
    def middle(node):
        x, y, w, h = extents(node)
        return x + w // 2, y + h // 2
    (x0, y0), (x1, y1) = middle(source), middle(target)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"],
                   check=True)
    steps = 12
    for step in range(1, steps + 1):
        x = x0 + (x1 - x0) * step // steps
        y = y0 + (y1 - y0) * step // steps
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(0.05)  # the toolkit's drag follows the pointer's moves one by one
    time.sleep(0.3)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)


def main():
    exe, sim_exe, cli_exe = sys.argv[1], sys.argv[2], sys.argv[3]
    with Scenario(sys.argv[4] if len(sys.argv) > 4 else None) as scene:
        shots, home = scene.shots, scene.home
        banks = scene.folder("banks")
        home.remember_stand_in(banks)
        sim = scene.stand_in(sim_exe, "--seed", "6")

        # 1. The two banks, fetched.
        path = {}
        for bank in "AB":
            path[bank] = os.path.join(banks, "Kit Bank %s.kxr_kitbank" % bank)
            status, _, said = cli(cli_exe, home, *PORTS, "--quiet", "get", "kit", bank, path[bank])
            if status != 0:
                fail("kettro-cli get kit %s exited %d: %s" % (bank, status, said))
        programs = {}  # bank: {slot: the program's data}
        for bank in "AB":
            fields = [line.split() for line in sim.bank("kit:" + bank)]
            programs[bank] = {int(entry): data for entry, _, data in fields}
        # B's first program, onto the first slot of A shown whose program differs from it.
        source = min(programs["B"])
        target = next((slot for slot in range(VISIBLE_ROWS)
                       if programs["A"].get(slot) not in (None, programs["B"][source])), None)
        if source >= VISIBLE_ROWS or target is None:
            fail("no slots to move between in the stand-in's banks A and B")

        # 2. A in an editor, B beside it.
        program = scene.start(exe)
        frame = program.frame()
        choose_menu(frame, "File", "Edit Bank File\u2026")
        open_file(program, path["A"], OPEN_TITLE)
        editor_a = program.window("Kit Bank A.kxr_kitbank" + EDITOR)
        choose_menu(editor_a, "File", "Compare With...")
        open_file(program, path["B"], OPEN_TITLE)
        editor_b = program.window("Kit Bank B.kxr_kitbank" + EDITOR)
        table_a = wait_for("A's table", lambda: find(editor_a, "table"))
        table_b = wait_for("B's table", lambda: find(editor_b, "table"))

        # 3. The drag.
        drag(cell(table_b, source), cell(table_a, target))
        edited = "*Kit Bank A.kxr_kitbank" + EDITOR
        editor_a = wait_for("A's title to show the change", lambda: window(program.pid, edited))
        shots.take("editor-dragged")

        # 4. Save As, and what diff says.
        choose_menu(editor_a, "File", "Save As...")
        chooser = program.window("Save bank file as...")
        set_text(wait_for("the name field", lambda: find(chooser, "text")), "Gathered")
        click(find(chooser, "push button", "Save"))
        program.wait_closed("Save bank file as...")
        gathered = os.path.join(banks, "Gathered.kxr_kitbank")
        wait_for("the saved file", lambda: os.path.exists(gathered))
        status, said, _ = cli(cli_exe, home, "diff", "--json", path["A"], gathered)
        expected = {"kind": "kit", "differences": [{"slot": target, "state": "changed"}]}
        if status != 1 or json.loads(said) != expected:
            fail("diff of A and the saved file exited %d and said %r, not %r"
                 % (status, said, expected))
        # The editors lie over the main window's menu: they close first.
        for title in ("Kit Bank B.kxr_kitbank", "Gathered.kxr_kitbank"):
            choose_menu(program.window(title + EDITOR), "File", "Close")
            program.wait_closed(title + EDITOR)
        program.exit(frame)


if __name__ == "__main__":
    run(main)
