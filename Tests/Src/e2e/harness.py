"""Shared helpers of the end-to-end tests: the real program under X (Xvfb), seen and driven
through the accessibility bus (AT-SPI) and real input events (xdotool).

Run every test under `dbus-run-session`; importing this module points the accessibility
library at the accessibility bus of that private session. Widgets are found by role and name.
A click goes through the X server like a user's: the accessibility action of a button that
opens a modal dialog would block the accessibility bus until the dialog ends.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback


def _private_a11y_bus():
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


os.environ["AT_SPI_BUS_ADDRESS"] = _private_a11y_bus()
os.environ.pop("NO_AT_BRIDGE", None)
os.environ.setdefault("GTK_A11Y", "atspi")
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

from common import (TIMEOUT, Failure, Home, StandIn, fail, run, sent_form,  # noqa: E402,F401
                    wait_for)


def application(pid):
    """The program's accessible application, or None while it has none."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(node, role, name=None, depth=0):
    """First descendant with that role (and name, if given)."""
    hits = find_all(node, role, name, depth, first=True)
    return hits[0] if hits else None


def find_all(node, role, name=None, depth=0, first=False):
    """Descendants with that role (and name, if given), in tree order. On a loaded machine a
    program can be too busy to answer the accessibility bus in time ("timeout from dbind"):
    the walk is then made again, a few times, before the error counts."""
    for attempt in range(4):
        hits = []

        def walk(n, d):
            if n is None or d > 25 or (first and hits):
                return
            if n.getRoleName() == role and (name is None or n.name == name):
                hits.append(n)
            for child in list(n):
                walk(child, d + 1)

        try:
            walk(node, depth)
            return hits
        except GLib.GError as error:
            if "timeout" not in str(error) or attempt == 3:
                raise
    return hits


def x_window_titles(pid):
    """Titles of the program's visible top-level X windows (what a window manager would show
    in title bars), sorted."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "."], capture_output=True, text=True).stdout.split()
    titles = []
    for wid in out:
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                              text=True).stdout.strip()
        titles.append(name)
    return sorted(titles)


def x_icon_sizes(pid, title):
    """The sizes (w, h) of the icons that the program's visible X window of exactly that title
    offers the desktop (_NET_WM_ICON), or [] when it has none or there is no such window."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^%s$" % title], capture_output=True, text=True).stdout.split()
    if not out:
        return []
    prop = subprocess.run(["xprop", "-id", out[0], "-notype", "32c", "_NET_WM_ICON"],
                          capture_output=True, text=True).stdout
    if "=" not in prop:
        return []
    values = [int(v) for v in prop.split("=", 1)[1].replace(",", " ").split()]
    sizes = []
    while len(values) >= 2 and values[0] > 0 and values[1] > 0:
        width, height = values[0], values[1]
        sizes.append((width, height))
        values = values[2 + width * height:]
    return sizes


def window(pid, name):
    """The showing top-level window of that title, or None."""
    app = application(pid)
    if app is None:
        return None
    for child in app:
        if child.name == name and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def is_enabled(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click(node, at=None, times=1):
    """A real mouse click at the middle of the widget (or at (dx, dy) inside it)."""
    x, y, w, h = extents(node)
    dx, dy = at if at is not None else (w // 2, h // 2)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + dx), str(y + dy), "click",
                    "--repeat", str(times), "--delay", "80", "1"], check=True)


def press(node):
    """The widget's accessibility action; only for widgets that open no modal dialog."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate"):
            action.doAction(i)
            return
    action.doAction(0)


def pointer_away():
    """Moves the pointer to the screen's corner, where it raises no tooltip."""
    subprocess.run(["xdotool", "mousemove", "--sync", "0", "0"], check=True)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def set_checked(dialog, name, on):
    """Clicks the dialog's check box if it is not already as asked, and waits until it is."""
    def state():
        box = find(dialog, "check box", name)
        if box is None:
            fail("no check box '%s'" % name)
        return box, box.getState().contains(pyatspi.STATE_CHECKED)
    box, checked = state()
    if checked != on:
        click(box)
    wait_for("'%s' %s" % (name, "on" if on else "off"), lambda: state()[1] == on or None)


def choose_menu(frame, menu, item):
    """Opens the menu of the menu bar and clicks the item once it shows and is enabled, as a
    user does (a command the window turns on a moment later, e.g. after a reconnection)."""
    click(wait_for("menu " + menu, lambda: find(frame, "menu", menu)))

    def ready():
        entry = _showing(find(frame, "menu item", item))
        return entry if entry is not None and is_enabled(entry) else None
    click(wait_for("menu item %s shown and enabled" % item, ready, timeout=10))


def _showing(node):
    if node is not None and node.getState().contains(pyatspi.STATE_SHOWING):
        return node
    return None


def choose_ports(dialog, names=("Kettro Out", "Kettro In")):
    """Clicks the stand-in's ports in both lists of the port dialog, each seen selected before
    the next step (a click on a loaded machine takes effect later), then OK."""
    for port in names:
        cell = wait_for("port " + port, lambda: next(
            (c for c in find_all(dialog, "table cell") if c.name.startswith(port + ":")), None))
        click(cell)
        wait_for("port %s to be selected" % port,
                 lambda: cell.getState().contains(pyatspi.STATE_SELECTED))
    click(find(dialog, "push button", "OK"))


def get_kits(program, main_window, name):
    """Starts a Get of the kit bank the Get dialog offers into <name> in the working folder."""
    main_window.click_button("Get Bank", column=0)
    dialog = program.window("Get Kettro Kit Bank")
    click(find(dialog, "push button", "Save To File..."))
    chooser = program.window("Save file as...")
    set_text(wait_for("the name field", lambda: find(chooser, "text")), name)
    click(find(chooser, "push button", "Save"))
    program.wait_closed("Get Kettro Kit Bank")
    main_window.wait_status("Getting Kit Bank...", timeout=5)


class Screenshots:
    """Pictures of the screen, kept in folder (if given).

    Under a window manager, set KETTRO_E2E_TITLE_BAR to the height of its title bars in
    pixels, so that cropped pictures keep them.
    """

    def __init__(self, folder):
        self.folder = folder
        self.title_bar = int(os.environ.get("KETTRO_E2E_TITLE_BAR", "0"))
        if folder:
            os.makedirs(folder, exist_ok=True)

    def take(self, name, crop_to=None, margin=12):
        """Saves <folder>/<name>.png; crop_to: widgets whose union (plus margin) is kept."""
        if not self.folder:
            return None
        path = os.path.join(self.folder, name + ".png")
        pointer_away()
        time.sleep(0.2)  # a tooltip under the pointer goes
        command = ["import", "-window", "root"]
        if crop_to:
            boxes = [extents(n) for n in crop_to]
            left = max(0, min(b[0] for b in boxes) - margin)
            top = max(0, min(b[1] for b in boxes) - margin - self.title_bar)
            right = max(b[0] + b[2] for b in boxes) + margin
            bottom = max(b[1] + b[3] for b in boxes) + margin
            command += ["-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        "+repage"]
        subprocess.run(command + [path], check=True)
        return path


class Program:
    """One run of the program with the given home."""

    def __init__(self, exe, home, *args, cwd=None):
        self.proc = subprocess.Popen([os.path.abspath(exe), *args], env=home.env,
                                     cwd=cwd or home.path)
        self.pid = self.proc.pid

    def frame(self, title="Kettro Manager"):
        return wait_for("main window '%s' of pid %d" % (title, self.pid),
                        lambda: find(application(self.pid), "frame", title))

    def window(self, title, timeout=TIMEOUT):
        return wait_for("window '%s'" % title, lambda: window(self.pid, title), timeout)

    def wait_closed(self, title, timeout=TIMEOUT):
        wait_for("window '%s' to close" % title,
                 lambda: window(self.pid, title) is None, timeout)

    def exit(self, frame):
        """File > Exit; fails unless the program ends with 0."""
        choose_menu(frame, "File", "Exit")
        code = self.wait_exit("the program after File > Exit")
        if code != 0:
            fail("File > Exit ended with code %d" % code)

    def wait_exit(self, what):
        try:
            return self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.kill()
            fail(what + " did not exit")

    def signal(self, number):
        self.proc.send_signal(number)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class MainWindow:
    """The widgets of the main window that the tests read."""

    BANK_ITEMS = ["Get Sound Bank From Drum..", "Send Sound Bank To Drum...",
                  "Get Kit Bank From Drum..", "Send Kit Bank To Drum..."]
    MIDI_ITEMS = ["Setup...", "Test Connection"]

    def __init__(self, frame):
        self.frame = frame

    def labels(self):
        return find_all(self.frame, "label")

    def status(self):
        """The status line: the first label of the window. A text too long for the line is
        shown cut with an ellipsis; the whole text is then its tooltip, which the
        accessibility bus gives as the description (there is none otherwise)."""
        labels = self.labels()
        if not labels:
            return None
        if labels[0].description:
            return labels[0].description
        return labels[0].name

    def indicator(self):
        """The connection indicator: the last label of the window."""
        labels = self.labels()
        return labels[-1].name if labels else None

    def wait_status(self, text, timeout=TIMEOUT):
        return wait_for("status line '%s'" % text, lambda: self.status() == text or None,
                        timeout, interval=0.05, state=lambda: "it reads '%s'" % self.status())

    def click_button(self, name, column=0):
        """Clicks a button once it is enabled and showing where the window is now."""
        button = wait_for("button '%s' enabled" % name,
                          lambda: (lambda b: b if is_enabled(b) else None)(
                              self.button(name, column)))
        click(button)

    def button(self, name, column=0):
        """A button by label; column 0 is the leftmost of those with that label."""
        buttons = sorted(find_all(self.frame, "push button", name), key=lambda b: extents(b)[0])
        return buttons[column]

    def enabled_items(self):
        """{menu item label: enabled} of the bank and MIDI commands."""
        states = {}
        for label in self.BANK_ITEMS + self.MIDI_ITEMS:
            item = find(self.frame, "menu item", label)
            states[label] = item is not None and is_enabled(item)
        return states

    def expect_commands(self, midi, bank):
        states = self.enabled_items()
        want = {label: bank for label in self.BANK_ITEMS}
        want.update({label: midi for label in self.MIDI_ITEMS})
        if states != want:
            fail("command state %s, expected %s" % (states, want))
        buttons = {b.name: is_enabled(b) for b in find_all(self.frame, "push button")
                   if b.name in ("Send Bank", "Get Bank")}
        if any(v != bank for v in buttons.values()):
            fail("bank buttons enabled=%s, expected %s" % (buttons, bank))


class Scenario:
    """One scenario's surroundings: its screenshots (with a picture of the screen when a step
    fails), a working folder and a private home, and the programs and stand-ins it starts. On
    leaving, whatever happened, the programs and stand-ins are ended and both folders removed.

        with Scenario(shots_folder) as scene:
            sim = scene.stand_in(sim_exe, "--seed", "6")
            program = scene.start(exe)
    """

    def __init__(self, shots_folder, prefix="kettro-e2e-work-"):
        self.shots = Screenshots(shots_folder)
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.home = Home()
        self._programs = []
        self._stand_ins = []
        self._clean_ups = []

    def folder(self, name):
        """A new folder of that name in the working folder."""
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def start(self, exe, *args, cwd=None):
        program = Program(exe, self.home, *args, cwd=cwd)
        self._programs.append(program)
        return program

    def stand_in(self, exe, *args):
        sim = StandIn(exe, self.work, *args)
        self._stand_ins.append(sim)
        return sim

    def on_exit(self, clean_up):
        """Runs clean_up on leaving, after the programs and stand-ins ended, last given first."""
        self._clean_ups.append(clean_up)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        try:
            if kind is not None:
                # A step that failed because the program had died says so, with how it ended.
                for program in self._programs:
                    code = program.proc.poll()
                    if code is not None and code != 0:
                        how = "signal %d" % -code if code < 0 else "code %d" % code
                        print("the program (pid %d) had ended with %s" % (program.pid, how))
                self.shots.take("failure")
        finally:
            for program in self._programs:
                program.kill()
            for sim in self._stand_ins:
                sim.stop()
            for clean_up in reversed(self._clean_ups):
                clean_up()
            self.home.remove()
            shutil.rmtree(self.work, ignore_errors=True)
        return False
