"""Helpers of every end-to-end test, with or without a window: failures, waiting for a
condition, a private home for the program, the stand-in instrument, and the test's verdict."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

TIMEOUT = 30.0


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1, state=None):
    """Polls probe until it returns something other than None (or False); returns that.

    While the program changes its windows, reading the accessibility tree can fail for a widget
    that has just gone; the probe is then tried again. On time-out the failure names what was
    waited for, what state() says (if given) and the last error of the probe, if any.
    """
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            found = probe()
            last_error = None
            if found is not None and found is not False:
                return found
        except Failure:
            raise
        except Exception as error:  # noqa: BLE001 - kept and reported below
            last_error = error
        if time.monotonic() >= deadline:
            break
        time.sleep(interval)
    message = "timed out after %.0f s waiting for %s" % (timeout, what)
    if state is not None:
        message += "; %s" % state()
    if last_error is not None:
        message += "; last error: %s: %s" % (type(last_error).__name__, last_error)
    fail(message)


class Home:
    """A private home, configuration folder and temporary folder for the program, removed at
    the end. The private TMPDIR keeps the program's transfer folder apart from any other run
    of the same user."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="kettro-e2e-")
        self.config_home = os.path.join(self.path, ".config")
        self.tmp = os.path.join(self.path, "tmp")
        os.makedirs(self.config_home)
        os.makedirs(self.tmp)
        self.data_home = os.path.join(self.path, ".local", "share")
        self.env = dict(os.environ, HOME=self.path, XDG_CONFIG_HOME=self.config_home,
                        XDG_DATA_HOME=self.data_home, TMPDIR=self.tmp)

    @property
    def config_file(self):
        return os.path.join(self.config_home, "Kettro Manager.conf")

    def read_config(self):
        """{group: {key: value}} of the program's configuration store ("" is the root)."""
        groups = {"": {}}
        group = ""
        if not os.path.exists(self.config_file):
            return groups
        with open(self.config_file, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    group = line[1:-1]
                    groups.setdefault(group, {})
                elif "=" in line:
                    key, value = line.split("=", 1)
                    groups[group][key] = value
        return groups

    def write_config(self, groups):
        with open(self.config_file, "w", encoding="utf-8") as f:
            for key, value in groups.get("", {}).items():
                f.write("%s=%s\n" % (key, value))
            for group, entries in groups.items():
                if group:
                    f.write("[%s]\n" % group)
                    for key, value in entries.items():
                        f.write("%s=%s\n" % (key, value))

    def remember_stand_in(self, working_dir, more=None):
        """The settings of a user who chose the stand-in's ports and working_dir before; more:
        further groups."""
        groups = {"MIDI/In": {"Name": "Kettro Out:Kettro"},
                  "MIDI/Out": {"Name": "Kettro In:Kettro", "WorkingDir": working_dir}}
        groups.update(more or {})
        self.write_config(groups)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class StandIn:
    """The stand-in instrument kettro-sim on the JACK server of JACK_DEFAULT_SERVER."""

    def __init__(self, exe, work_dir, *args):
        """Keeps its banks in <work_dir>/state and its log in <work_dir>/kettro-sim.log."""
        self.exe = exe
        self.state_dir = os.path.join(work_dir, "state")
        os.makedirs(self.state_dir, exist_ok=True)
        self.log = open(os.path.join(work_dir, "kettro-sim.log"), "w")
        self.proc = subprocess.Popen([exe, "--api", "jack", "--state", self.state_dir, *args],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], TIMEOUT)
        line = self.proc.stdout.readline().strip() if ready else None
        if line != "ready":
            self.stop()
            if line is None:
                fail("timed out after %.0f s waiting for kettro-sim to say 'ready'" % TIMEOUT)
            fail("kettro-sim did not start (said %r; log %s)" % (line, self.log.name))

    def bank(self, bank):
        """The bank's programs as the stand-in stores them, without the header comment."""
        out = subprocess.run([self.exe, "--print-bank", bank, "--state", self.state_dir],
                             capture_output=True, text=True, check=True).stdout
        return [line for line in out.splitlines() if not line.startswith("#")]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def sent_form(bank):
    """The listing as a Send delivers it: a kit program of 248 bytes arrives without its last
    byte (the instrument takes 247), every other one whole."""
    lines = []
    for line in bank:
        entry, version, data = line.split()
        if len(data) == 2 * 248:
            data = data[:2 * 247]
        lines.append(" ".join((entry, version, data)))
    return lines


def run(main):
    """Runs main(), prints PASS or FAIL and exits accordingly. Any exception is a failure,
    printed with its traceback."""
    try:
        main()
    except Failure as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
    except BaseException:  # noqa: BLE001 - reported, and the run fails
        traceback.print_exc()
        print("FAIL: %s" % traceback.format_exc().strip().splitlines()[-1])
        sys.exit(1)
    print("PASS")
