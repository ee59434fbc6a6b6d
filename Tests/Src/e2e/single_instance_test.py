#!/usr/bin/python3
"""End-to-end: the real program under X (Xvfb) and the accessibility bus.

A first start shows the main window (its title carries the switches). A second start by the
same user shows the box "Kettro Manager is already running." without a main window and ends
once the box is dismissed, while the first keeps running. After the first exits through
File > Exit, a new start gets the main window again (the lock was released).

No MIDI ports are remembered here, so each first window offers the port dialog; it is
cancelled.

Usage: dbus-run-session -- single_instance_test.py <kettro-manager>
"""
import sys

from harness import (Home, Program, application, fail, find, press, run, wait_for,
                     x_window_titles)


def cancel_port_dialog(program):
    dialog = program.window("MIDI Interfaces")
    press(find(dialog, "push button", "Cancel"))
    program.wait_closed("MIDI Interfaces")


def main():
    exe = sys.argv[1]
    home = Home()
    started = []

    def start(*args):
        program = Program(exe, home, *args)
        started.append(program)
        return program

    try:
        first = start("-x", "-m")
        frame = first.frame("Kettro Manager [-agrm]")
        cancel_port_dialog(first)

        second = start()
        wait_for("the already-running box of the second start",
                 lambda: find(application(second.pid), "label",
                              "Kettro Manager is already running."))
        # The accessibility tree may know the box a moment before X shows it.
        wait_for("the box captioned 'Kettro Manager' on screen",
                 lambda: True if "Kettro Manager" in x_window_titles(second.pid) else None)
        if find(application(second.pid), "frame") is not None:
            fail("the second start opened a main window")
        if second.proc.poll() is not None:
            fail("the second start ended before its box was dismissed")

        ok = find(application(second.pid), "push button", "OK")
        if ok is None:
            fail("the box has no OK button")
        press(ok)
        second.wait_exit("the second start")
        if first.proc.poll() is not None:
            fail("the first instance ended with the second")
        if find(application(first.pid), "frame", "Kettro Manager [-agrm]") is None:
            fail("the first instance lost its main window")

        exit_item = find(frame, "menu item", "Exit")
        if exit_item is None:
            fail("no File > Exit")
        press(exit_item)
        code = first.wait_exit("the first instance after File > Exit")
        if code != 0:
            fail("File > Exit ended with code %d" % code)

        third = start()
        third.frame("Kettro Manager")
        third.proc.terminate()
        third.wait_exit("the third start")
    finally:
        for program in started:
            program.kill()
        home.remove()


if __name__ == "__main__":
    run(main)
