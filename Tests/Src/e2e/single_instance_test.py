#!/usr/bin/python3
"""End-to-end: one instance per user and home, and what a later start hands over to it.

The real program under X (Xvfb) against kettro-sim on the JACK server of JACK_DEFAULT_SERVER,
with the stand-in's ports remembered in a private home.

1. A first start shows the main window (its title carries the switches) and connects.
2. A second start by the same user with a kit bank file (named relative to the second start's
   folder) opens no window of its own and ends with 0; the first instance opens its
   "Send Kettro Kit Bank" dialog with that file chosen and Send enabled. Nothing reaches the
   stand-in: the dialog is cancelled and its bank is as before.
3. After the first exits through File > Exit, a new start gets the main window again (the lock
   was released); given a kit bank file itself, it opens the same dialog once it is connected.

Usage: with-jack.sh -p 1024 dbus-run-session -- single_instance_test.py <kettro-manager>
           <kettro-sim> [screenshot folder]
"""
import os
import sys
import time
import zipfile

from harness import (MainWindow, Scenario, application, fail, find, is_enabled, press, run,
                     wait_for)

SEND_KIT_BANK = "Send Kettro Kit Bank"


def kit_bank_file(folder, name):
    """A bank archive by its name; the dialog reads nothing of it before Send."""
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("readme.txt", "not sent in this test")
    return path


def expect_send_dialog(program, name):
    """The Send Kit Bank dialog of program shows the file name and can send; returns it."""
    dialog = program.window(SEND_KIT_BANK)
    wait_for("the file %s in the Send dialog" % name, lambda: find(dialog, "label", name))
    send = find(dialog, "push button", "Send")
    if send is None or not is_enabled(send):
        fail("the Send button of the handed-over file is not enabled")
    return dialog


def cancel(program, dialog, title):
    press(find(dialog, "push button", "Cancel"))
    program.wait_closed(title)


def main():
    exe, sim_exe = sys.argv[1], sys.argv[2]
    with Scenario(sys.argv[3] if len(sys.argv) > 3 else None) as scene:
        shots, work, home = scene.shots, scene.work, scene.home
        elsewhere = scene.folder("elsewhere")
        home.remember_stand_in(work)
        sim = scene.stand_in(sim_exe)

        def start(*args, cwd=None):
            return scene.start(exe, *args, cwd=cwd)

        first = start("-x", "-m")
        frame = first.frame("Kettro Manager [-agrm]")
        MainWindow(frame).wait_status("Ready to roll")
        bank_before = sim.bank("kit:A")

        name = "handed over.kxr_kitbank"
        kit_bank_file(elsewhere, name)
        began = time.monotonic()
        second = start(name, cwd=elsewhere)
        code = second.wait_exit("the second start")
        took = time.monotonic() - began
        print("the second start ended after %.2f s" % took)
        if code != 0:
            fail("the second start ended with code %d" % code)
        # It takes well under a second; the bound leaves room for a loaded machine, and is far
        # below the socket time-outs that a hand-over left waiting would take.
        if took > 3.0:
            fail("the second start took %.1f s to hand over" % took)
        dialog = expect_send_dialog(first, name)
        shots.take("handed-over-send-dialog", [frame, dialog])
        if first.proc.poll() is not None:
            fail("the first instance ended with the second")
        cancel(first, dialog, SEND_KIT_BANK)
        if sim.bank("kit:A") != bank_before:
            fail("the stand-in's kit bank A changed although Send was never pressed")
        if find(application(first.pid), "frame", "Kettro Manager [-agrm]") is None:
            fail("the first instance lost its main window")

        exit_item = find(frame, "menu item", "Exit")
        if exit_item is None:
            fail("no File > Exit")
        press(exit_item)
        code = first.wait_exit("the first instance after File > Exit")
        if code != 0:
            fail("File > Exit ended with code %d" % code)

        third = start(os.path.join(elsewhere, name))
        third_frame = third.frame("Kettro Manager")
        MainWindow(third_frame).wait_status("Ready to roll")
        cancel(third, expect_send_dialog(third, name), SEND_KIT_BANK)
        third.exit(third_frame)


if __name__ == "__main__":
    run(main)
