#!/usr/bin/python3
"""End-to-end: the real program under X (Xvfb) and the accessibility bus.

A first start shows the main window (its title carries the switches). A second start by the
same user shows the box "Kettro Manager is already running." without a main window and ends
once the box is dismissed, while the first keeps running. After the first exits through
File > Exit, a new start gets the main window again (the lock was released).

Usage: dbus-run-session -- single_instance_test.py <kettro-manager>
"""
import os
import subprocess
import sys
import tempfile
import time



def private_a11y_bus():
    """The accessibility bus of this test's own session bus.

    Without it, toolkit programs take the bus named on the X display, which another program on
    the same display may have started and already left.
    """
    reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                            "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, timeout=30)
    address = reply.stdout.strip()
    if reply.returncode != 0 or not address:
        print("FAIL: no accessibility bus on the session bus: " + reply.stderr)
        sys.exit(1)
    return address


os.environ["AT_SPI_BUS_ADDRESS"] = private_a11y_bus()
os.environ.pop("NO_AT_BRIDGE", None)
os.environ.setdefault("GTK_A11Y", "atspi")
import pyatspi  # noqa: E402

TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that just went away
            pass
    return None


def find(node, role, name=None, depth=0):
    """First descendant with that role (and name, if given)."""
    if node is None or depth > 12:
        return None
    try:
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
        children = list(node)
    except Exception:
        return None
    for child in children:
        hit = find(child, role, name, depth + 1)
        if hit is not None:
            return hit
    return None


def window_titles(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "."], capture_output=True, text=True).stdout.split()
    titles = []
    for wid in out:
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                              text=True).stdout.strip()
        titles.append(name)
    return titles


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate"):
            action.doAction(i)
            return
    action.doAction(0)


def main_frame(proc, title):
    return wait_for("main window '%s' of pid %d" % (title, proc.pid),
                    lambda: find(application(proc.pid), "frame", title))


def wait_exit(proc, what):
    try:
        return proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail(what + " did not exit")


def main():
    exe = sys.argv[1]
    home = tempfile.mkdtemp(prefix="kettro-e2e-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    started = []

    def start(*args):
        proc = subprocess.Popen([exe, *args], env=env)
        started.append(proc)
        return proc

    try:
        first = start("-x", "-m")
        frame = main_frame(first, "Kettro Manager [-agrm]")

        second = start()
        box = wait_for("the already-running box of the second start",
                       lambda: find(application(second.pid), "label",
                                    "Kettro Manager is already running."))
        # The accessibility tree may know the box a moment before X shows it.
        wait_for("the box captioned 'Kettro Manager' on screen",
                 lambda: True if "Kettro Manager" in window_titles(second.pid) else None)
        if find(application(second.pid), "frame") is not None:
            fail("the second start opened a main window")
        if second.poll() is not None:
            fail("the second start ended before its box was dismissed")

        ok = find(application(second.pid), "push button", "OK")
        if ok is None:
            fail("the box has no OK button")
        press(ok)
        wait_exit(second, "the second start")
        if first.poll() is not None:
            fail("the first instance ended with the second")
        if find(application(first.pid), "frame", "Kettro Manager [-agrm]") is None:
            fail("the first instance lost its main window")
        del box

        exit_item = find(frame, "menu item", "Exit")
        if exit_item is None:
            fail("no File > Exit")
        press(exit_item)
        code = wait_exit(first, "the first instance after File > Exit")
        if code != 0:
            fail("File > Exit ended with code %d" % code)

        third = start()
        main_frame(third, "Kettro Manager")
        third.terminate()
        wait_exit(third, "the third start")
        print("PASS")
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
