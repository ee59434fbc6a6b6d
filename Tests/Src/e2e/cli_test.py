#!/usr/bin/python3
"""End-to-end: the real kettro-cli against the stand-in instrument, as a script or a user
runs it, on the JACK server of JACK_DEFAULT_SERVER, with a private home (configuration store
and temporary folder). One scenario per run:

  roundtrip   get kit A, show it (text and JSON), send it to kit B with --verify: the
              stand-in's bank B then holds bank A's programs as a Send delivers them; verify
              of the archive against bank B agrees, against bank C it finds differences
  refusals    a damaged program and a wrong-kind archive are refused (exit 1) with nothing
              sent to the instrument; an existing file is refused without --force and
              replaced with it; a bank the instrument does not have is a usage error
  interrupt   Ctrl+C (SIGINT) or a closed terminal (SIGHUP) in the middle of a get: exit 130,
              no archive, no working folder
  cut-send    a quiet Send with a safety copy stopped by SIGTERM midway warns on stderr that
              the bank may be partly written and names the copy; undo puts the bank back
  names       a file name that is not UTF-8 is fetched into, shown and sent from; show escapes
              control characters in entry names; an unknown command is named
  progress    the one-line progress bar on a terminal (a pseudo-terminal as stderr), none
              with --quiet and none when stderr is not a terminal
  ports       missing ports exit 3; no remembered pair and nothing answering exits 3; two runs
              on the same ports at once; no MIDI service
  detect      detect finds the stand-in among ports that never answer, --remember stores the
              pair for the window, and `ports` marks it
  backup      backup writes every bank of the instrument under the window's bank names
  backup-fail banks that fail (a slot lost twice) are named, the others are still written, exit 1
  single      get one slot into a program file (as the archive holds it), send it into another
              slot with --verify and --safety-copy (that slot alone changes), ARCHIVE:SLOT,
              undo of the one slot
  diff        diff of two archives and of an archive with a bank of the instrument, text and
              JSON, exit 0 / 1 / 2; a kit moved into a slot of another bank shows as that slot
              alone; kits against drums are refused

Usage: with-jack.sh cli_test.py <kettro-cli> <kettro-sim> <kettro-midi-peer> <scenario>
"""
import json
import os
import pty
import signal
import subprocess
import sys
import zipfile

from common import Home, StandIn, fail, run, sent_form, wait_for

CLI, SIM, PEER, SCENARIO = sys.argv[1:5]
KIT_BANKS = "ABCDEFGH"
DRUM_BANKS = ["U%d" % i for i in range(1, 9)]


def cli(home, *args, expect=None, timeout=300):
    """Runs kettro-cli to its end; (status, stdout, stderr). expect: the status required."""
    proc = subprocess.run([CLI, *args], env=home.env, cwd=home.path, capture_output=True,
                          text=True, timeout=timeout)
    if expect is not None and proc.returncode != expect:
        fail("kettro-cli %s exited %d, not %d\nstdout: %s\nstderr: %s"
             % (" ".join(args), proc.returncode, expect, proc.stdout, proc.stderr))
    return proc.returncode, proc.stdout, proc.stderr


def ports_of(name):
    """--in and --out for a stand-in or peer of that name."""
    return ["--in", "%s Out:%s" % (name, name), "--out", "%s In:%s" % (name, name)]


def prog_dump_requests(sim):
    """Program-dump frames the stand-in has received so far (its --verbose log)."""
    sim.log.flush()
    with open(sim.log.name, encoding="utf-8", errors="replace") as f:
        return [line for line in f if "] in  prog-dump" in line]


def rewrite_archive(source, target, change):
    """A copy of the bank archive with change(name, data) -> (name, data) applied to each
    program file; the zip structure stays valid."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w") as dst:
        for info in src.infolist():
            name, data = change(info.filename, src.read(info.filename))
            dst.writestr(name, data)


def roundtrip(home, work):
    sim = StandIn(SIM, work, "--name", "RT")
    try:
        ports = ports_of("RT")
        archive = os.path.join(work, "kits-a.kxr_kitbank")
        bank_a = sim.bank("kit:A")
        _, out, _ = cli(home, *ports, "get", "kit", "A", archive, expect=0)
        if out.splitlines() != ["%d Kits stored in bank archive." % len(bank_a),
                                "Written to %s" % archive]:
            fail("get said %r" % out)

        _, out, _ = cli(home, "show", "--json", archive, expect=0)
        shown = json.loads(out)
        entries = [int(line.split()[0]) for line in bank_a]
        if shown["kind"] != "kit" or [p["entry"] for p in shown["programs"]] != entries:
            fail("show --json gives %s for entries %s" % (out, entries))
        for program, line in zip(shown["programs"], bank_a):
            if [program["version"], program["size"]] != [int(line.split()[1]),
                                                         len(line.split()[2]) // 2]:
                fail("show --json: %s for the stand-in's %s" % (program, line[:20]))
        _, out, _ = cli(home, "show", archive, expect=0)
        if "%d kit programs" % len(bank_a) not in out:
            fail("show said %r" % out)

        _, out, _ = cli(home, *ports, "--quiet", "send", "kit", archive, "Bank B", "--verify",
                        "--safety-copy", expect=0)
        if out:
            fail("--quiet printed %r" % out)
        safety = os.path.join(home.data_home, "kettro-manager", "safety")
        copies = os.listdir(safety) if os.path.isdir(safety) else []
        if len(copies) != 1 or not copies[0].startswith("Kit Bank B "):
            fail("safety copies after send --safety-copy: %s" % copies)
        bank_b = sim.bank("kit:B")
        differ = [line.split()[0] for line in sent_form(bank_a) if line not in bank_b]
        if differ:
            fail("the stand-in's bank B differs from bank A at entries %s" % differ)

        cli(home, *ports, "verify", "kit", archive, "2", expect=0)
        _, _, err = cli(home, *ports, "verify", "kit", archive, "C", expect=1)
        if "Kit Bank C differs from kits-a.kxr_kitbank" not in err:
            fail("verify against bank C said %r" % err)
    finally:
        sim.stop()


def refusals(home, work):
    sim = StandIn(SIM, work, "--name", "RF", "--verbose")
    try:
        ports = ports_of("RF")
        kits = os.path.join(work, "kits.kxr_kitbank")
        drums = os.path.join(work, "drums.kxr_drumbank")
        cli(home, *ports, "get", "kit", "A", kits, expect=0)
        cli(home, *ports, "get", "drum", "U1", drums, expect=0)
        before = len(prog_dump_requests(sim))

        # One byte of the third program's body changed: its checksum no longer matches.
        damaged = os.path.join(work, "damaged.kxr_kitbank")
        victim = {}

        def damage(name, data):
            if len(victim) == 0 and name.endswith(".kxrk") and name >= "Kit 002":
                victim["name"] = name
                data = data[:40] + bytes([data[40] ^ 0xFF]) + data[41:]
            return name, data
        rewrite_archive(kits, damaged, damage)
        _, _, err = cli(home, *ports, "send", "kit", damaged, "B", expect=1)
        if victim["name"] not in err:
            fail("the damaged program %s is not named: %r" % (victim["name"], err))
        _, _, err = cli(home, "show", damaged, expect=1)
        if victim["name"] not in err:
            fail("show does not name the damaged program: %r" % err)

        # Drum programs sent as kits, and a kit archive sent to a drum bank.
        _, _, err = cli(home, *ports, "send", "kit", drums, "B", expect=1)
        if "not kit programs" not in err:
            fail("a drum archive sent as kits: %r" % err)
        cli(home, *ports, "send", "drum", kits, "U2", "--verify", expect=1)
        cli(home, *ports, "verify", "drum", kits, "U2", expect=1)
        if len(prog_dump_requests(sim)) != before:
            fail("a refused archive sent something: %s" % prog_dump_requests(sim)[before:])

        # An existing file only with --force.
        with open(kits, "rb") as f:
            original = f.read()
        _, _, err = cli(home, *ports, "get", "kit", "B", kits, expect=1)
        if "--force" not in err or open(kits, "rb").read() != original:
            fail("an existing file was not refused whole: %r" % err)
        cli(home, *ports, "get", "kit", "C", kits, "--force", expect=0)
        if open(kits, "rb").read() == original:
            fail("--force did not replace the file")

        # Banks the instrument does not have, and a kind that does not exist.
        for bank in ("I", "9", "U1", "0"):
            cli(home, *ports, "get", "kit", bank, os.path.join(work, "x"), expect=2)
        cli(home, *ports, "get", "snare", "A", os.path.join(work, "x"), expect=2)
    finally:
        sim.stop()


def interrupt(home, work):
    sim = StandIn(SIM, work, "--name", "IN", "--verbose")
    try:
        # A signal from the user and one from a closed terminal end a command alike.
        for signum in (signal.SIGINT, signal.SIGHUP):
            archive = os.path.join(work, "cut-%d.kxr_kitbank" % signum)
            before = len(prog_dump_requests(sim))
            proc = subprocess.Popen([CLI, *ports_of("IN"), "get", "kit", "A", archive],
                                    env=home.env, cwd=home.path, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            wait_for("five programs asked for",
                     lambda: len(prog_dump_requests(sim)) >= before + 5)
            proc.send_signal(signum)
            out, err = proc.communicate(timeout=60)
            if proc.returncode != 130:
                fail("%s: exit %d (%r %r)" % (signum.name, proc.returncode, out, err))
            asked = len(prog_dump_requests(sim)) - before
            if asked >= 50:
                fail("the get ran to its end (%d requests) despite %s" % (asked, signum.name))
            if os.path.exists(archive):
                fail("a get stopped by %s left %s" % (signum.name, archive))
            left = [os.path.join(d, n) for d, _, names in os.walk(home.tmp) for n in names]
            if left:
                fail("a get stopped by %s left files behind: %s" % (signum.name, left))
    finally:
        sim.stop()


def cut_send(home, work):
    sim = StandIn(SIM, work, "--name", "CS", "--verbose")
    try:
        ports = ports_of("CS")
        archive = os.path.join(work, "kits-a.kxr_kitbank")
        cli(home, *ports, "get", "kit", "A", archive, expect=0)
        bank_b = sim.bank("kit:B")
        before = len(prog_dump_requests(sim))
        proc = subprocess.Popen([CLI, *ports, "--quiet", "send", "kit", archive, "B",
                                 "--safety-copy"], env=home.env, cwd=home.path,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The safety copy asks for every slot of bank B; then the Send writes.
        wait_for("programs written to bank B",
                 lambda: len(prog_dump_requests(sim)) >= before + len(bank_b) + 10)
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=60)
        if proc.returncode != 130 or out:
            fail("a quiet Send stopped midway: exit %d, stdout %r" % (proc.returncode, out))
        safety = os.path.join(home.data_home, "kettro-manager", "safety")
        copies = os.listdir(safety)
        if len(copies) != 1:
            fail("safety copies: %s" % copies)
        for said in ("Bank B may now be partly written", os.path.join(safety, copies[0]),
                     "kettro-cli undo kit B"):
            if said not in err:
                fail("stderr of a quiet Send stopped midway lacks %r: %r" % (said, err))
        if sim.bank("kit:B") == bank_b:
            fail("the Send was stopped before it wrote anything; the test proves nothing")

        _, out, _ = cli(home, *ports, "undo", "kit", "B", expect=0)
        if "Kit Bank B restored from %s." % copies[0] not in out:
            fail("undo said %r" % out)
        # Every program bank B held is back (a slot that was empty keeps what the Send put there:
        # the instrument cannot clear a slot).
        restored = sim.bank("kit:B")
        lost = [line.split()[0] for line in sent_form(bank_b) if line not in restored]
        if lost:
            fail("undo did not put back the programs of entries %s" % lost)
        # A bank without a copy has nothing to undo.
        _, _, err = cli(home, *ports, "undo", "kit", "C", expect=1)
        if "No safety copy of Kit Bank C" not in err:
            fail("undo without a copy said %r" % err)
    finally:
        sim.stop()


def names(home, work):
    sim = StandIn(SIM, work, "--name", "NM")
    try:
        ports = ports_of("NM")
        # Latin-1 bytes in a name, as an old file system or a copied disk may have them.
        archive = os.path.join(work, os.fsdecode(b"Kits f\xfcr B\xe4nd.kxr_kitbank"))
        _, out, _ = cli(home, *ports, "get", "kit", "A", archive, expect=0)
        if "Kits f\\xFCr B\\xE4nd.kxr_kitbank" not in out:
            fail("the name is not shown escaped: %r" % out)
        if not os.path.isfile(archive):
            fail("get wrote %s" % os.listdir(work))
        cli(home, "show", archive, expect=0)
        cli(home, *ports, "send", "kit", archive, "C", "--verify", expect=0)
        bank_c = sim.bank("kit:C")
        missing = [line.split()[0] for line in sent_form(sim.bank("kit:A")) if line not in bank_c]
        if missing:
            fail("bank C lacks entries %s of the oddly named archive" % missing)

        # An entry name with a newline and a terminal escape code.
        sly = os.path.join(work, "sly.kxr_kitbank")
        renamed = {}

        def rename(name, data):
            if not renamed and name.endswith(".kxrk"):
                renamed["from"] = name
                name = name[:-5] + "\n\x1b[2J.kxrk"
            return name, data
        rewrite_archive(archive, sly, rename)
        _, out, err = cli(home, "show", sly)
        if "\x1b" in out + err or "\\n\\e[2J.kxrk" not in out + err:
            fail("show printed a control character raw: %r %r" % (out, err))

        _, _, err = cli(home, "bogus", expect=2)
        if 'unknown command "bogus"' not in err:
            fail("an unknown command said %r" % err)
    finally:
        sim.stop()


def on_terminal(home, *args):
    """Runs kettro-cli with its stderr on a pseudo-terminal; (status, what it wrote there)."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([CLI, *args], env=home.env, cwd=home.path, stdout=subprocess.DEVNULL,
                            stderr=slave)
    os.close(slave)
    written = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other side is closed: the program has ended
            break
        if not chunk:
            break
        written += chunk
    os.close(master)
    return proc.wait(timeout=60), written.decode("utf-8", "replace")


def progress(home, work):
    sim = StandIn(SIM, work, "--name", "PB")
    try:
        status, shown = on_terminal(home, *ports_of("PB"), "get", "drum", "U2",
                                    os.path.join(work, "u2.kxr_drumbank"))
        if status != 0:
            fail("get on a terminal exited %d: %r" % (status, shown))
        bars = [line for line in shown.split("\r") if line.startswith("Drum Bank U2 [")]
        if not bars or "50/50" not in bars[-1] or not any(" left" in bar for bar in bars):
            fail("no progress bar with bank, count and time left: %r" % shown[-400:])
        status, shown = on_terminal(home, *ports_of("PB"), "--quiet", "get", "drum", "U3",
                                    os.path.join(work, "u3.kxr_drumbank"))
        if status != 0 or shown:
            fail("--quiet on a terminal wrote %r (exit %d)" % (shown, status))
        _, _, err = cli(home, *ports_of("PB"), "get", "drum", "U4",
                        os.path.join(work, "u4.kxr_drumbank"), expect=0)
        if "[" in err or "\r" in err:
            fail("a progress bar on a stderr that is no terminal: %r" % err)
    finally:
        sim.stop()


def ports(home, work):
    sim = StandIn(SIM, work, "--name", "PT")
    try:
        _, _, err = cli(home, "--in", "Nowhere Out", "--out", "PT In:PT", "info", expect=3)
        if "Nowhere Out" not in err:
            fail("a missing input is not named: %r" % err)
        cli(home, "--in", "PT Out:PT", "--out", "Nowhere In", "info", expect=3)
        cli(home, *ports_of("PT"), "info", expect=0)
        # Two at once on the same ports: each either connects or says that another program
        # talks on them (exit 3), never an unknown error.
        for _ in range(3):
            procs = [subprocess.Popen([CLI, *ports_of("PT"), "info"], env=home.env,
                                      cwd=home.path, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True) for _ in range(2)]
            for proc in procs:
                _, err = proc.communicate(timeout=60)
                if proc.returncode not in (0, 3) or (
                        proc.returncode == 3 and "Another program is talking to it" not in err):
                    fail("two at once on the same ports: exit %d, %r" % (proc.returncode, err))
    finally:
        sim.stop()
    # Nothing remembered and nobody answering.
    cli(home, "info", expect=3)
    cli(home, "detect", expect=3)
    # No MIDI service at all: a JACK server that is not there (and no ALSA sequencer here).
    if not os.path.exists("/dev/snd/seq"):
        proc = subprocess.run([CLI, "ports"], env=dict(home.env, JACK_DEFAULT_SERVER="none-%d"
                                                       % os.getpid()),
                              cwd=home.path, capture_output=True, text=True, timeout=60)
        if proc.returncode != 3 or "No MIDI service answers" not in proc.stderr:
            fail("ports without a MIDI service: exit %d, %r" % (proc.returncode, proc.stderr))


def detect(home, work):
    peers = [subprocess.Popen([PEER, "--name", "decoy%d" % i, "--quiet"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
             for i in (1, 2)]
    try:
        for peer in peers:
            if peer.stdout.readline().strip() != "READY":
                fail("a decoy port did not start")
        sim = StandIn(SIM, work, "--name", "Found")
        try:
            _, out, _ = cli(home, "ports", expect=0)
            if "decoy1:in" not in out or "Found In:Found" not in out or "*" in out:
                fail("ports before detect: %r" % out)
            _, out, _ = cli(home, "detect", "--remember", expect=0)
            if out.split("\n")[:2] != ["in  Found Out:Found", "out Found In:Found"]:
                fail("detect found %r" % out)
            config = home.read_config()
            if (config.get("MIDI/In", {}).get("Name") != "Found Out:Found"
                    or config.get("MIDI/Out", {}).get("Name") != "Found In:Found"):
                fail("detect --remember stored %s" % config)
            _, out, _ = cli(home, "ports", expect=0)
            if "in  * Found Out:Found" not in out or "out * Found In:Found" not in out:
                fail("ports does not mark the remembered pair: %r" % out)
            # The remembered pair is what a later run uses without --in/--out.
            cli(home, "info", expect=0)
        finally:
            sim.stop()
    finally:
        for peer in peers:
            peer.communicate("QUIT\n", timeout=10)


def backup(home, work):
    sim = StandIn(SIM, work, "--name", "BK")
    try:
        folder = os.path.join(work, "backup", "nightly")
        cli(home, *ports_of("BK"), "--quiet", "backup", folder, expect=0)
        expected = sorted(["Kit Bank %s.kxr_kitbank" % b for b in KIT_BANKS]
                          + ["Drum Bank %s.kxr_drumbank" % b for b in DRUM_BANKS])
        if sorted(os.listdir(folder)) != expected:
            fail("backup wrote %s" % sorted(os.listdir(folder)))
        for name, kind, bank in [("Kit Bank H.kxr_kitbank", "kit", "kit:H"),
                                 ("Drum Bank U8.kxr_drumbank", "drum", "drum:U8")]:
            _, out, _ = cli(home, "show", "--json", os.path.join(folder, name), expect=0)
            shown = json.loads(out)
            entries = [int(line.split()[0]) for line in sim.bank(bank)]
            if shown["kind"] != kind or [p["entry"] for p in shown["programs"]] != entries:
                fail("%s holds %s, the stand-in %s" % (name, out, entries))
    finally:
        sim.stop()


def backup_fail(home, work):
    # A build with 4 kit banks (12 banks in all). A lost answer is asked for once more, so a
    # bank fails only when a slot is lost twice: the stand-in ignores the first two requests
    # for entry 7, which fails kit bank A; the banks after it answer.
    sim = StandIn(SIM, work, "--name", "BF", "--build", "128", "--lose-entry", "7",
                  "--lose-times", "2")
    try:
        folder = os.path.join(work, "backup")
        _, out, err = cli(home, *ports_of("BF"), "backup", folder, expect=1)
        # The banks that worked each say so on a line that names them.
        if not all("%s: " % bank in out for bank in ["Kit Bank B", "Drum Bank U8"]):
            fail("backup does not name the banks it wrote: %r" % out)
        every = (["Kit Bank %s" % b for b in KIT_BANKS[:4]]
                 + ["Drum Bank %s" % b for b in DRUM_BANKS])
        failed = [bank for bank in every
                  if "%s: Get Bank failed: No reply from drum" % bank in err]
        if failed != ["Kit Bank A"]:
            fail("expected kit bank A without an answer: %r" % err)
        if "Backup incomplete: %d of 12 banks failed" % len(failed) not in err:
            fail("no summary of the failed banks: %r" % err)
        # Every other bank is written, those after a failed one included.
        expected = sorted(bank + (".kxr_kitbank" if bank.startswith("Kit") else ".kxr_drumbank")
                          for bank in every if bank not in failed)
        if sorted(os.listdir(folder)) != expected:
            fail("backup wrote %s; failed: %s" % (sorted(os.listdir(folder)), failed))
    finally:
        sim.stop()


def programs_of(listing):
    """A stand-in's bank listing as {entry: (version, hex data)}."""
    return {int(line.split()[0]): tuple(line.split()[1:]) for line in listing}


def header_of(data):
    """(bank, entry) as a program file's header names them."""
    return int.from_bytes(data[12:14], "little"), int.from_bytes(data[14:16], "little")


def single(home, work):
    sim = StandIn(SIM, work, "--name", "SG")
    try:
        ports = ports_of("SG")
        archive = os.path.join(work, "kits-a.kxr_kitbank")
        cli(home, *ports, "get", "kit", "A", archive, expect=0)
        one = os.path.join(work, "one.kxrk")
        _, out, _ = cli(home, *ports, "get", "kit", "A", "012", one, expect=0)
        if "Kit 012 of Bank A saved" not in out:
            fail("get of one slot said %r" % out)
        with zipfile.ZipFile(archive) as z, open(one, "rb") as f:
            data = f.read()
            if z.read("Kit 012.kxrk") != data:
                fail("the program file differs from the archive's Kit 012.kxrk")
        if header_of(data) != (0x40, 12):
            fail("the program file's header names %s" % (header_of(data),))

        # Into slot 30 of bank B: that slot alone changes, to what a Send delivers.
        bank_a = programs_of(sent_form(sim.bank("kit:A")))
        listing_b = sim.bank("kit:B")
        before = programs_of(listing_b)
        cli(home, *ports, "send", "kit", one, "B", "30", "--verify", "--safety-copy", expect=0)
        expected = dict(before)
        expected[30] = bank_a[12]
        if programs_of(sim.bank("kit:B")) != expected:
            fail("bank B after sending one program: %s" % sim.bank("kit:B"))
        safety = os.path.join(home.data_home, "kettro-manager", "safety")
        copies = os.listdir(safety)
        if len(copies) != 1 or not copies[0].startswith("Kit Bank B 030 ") \
                or not copies[0].endswith(".kxrk"):
            fail("safety copies after sending one program: %s" % copies)
        with open(os.path.join(safety, copies[0]), "rb") as f:
            if header_of(f.read()) != (0x41, 30):
                fail("the safety copy does not name slot 30 of bank B")

        # One program out of the archive, into slot 31 (a slot number needs no zeros).
        other = min(slot for slot in bank_a if slot != 12)
        cli(home, *ports, "send", "kit", "%s:%d" % (archive, other), "B", "31", expect=0)
        expected[31] = bank_a[other]
        if programs_of(sim.bank("kit:B")) != expected:
            fail("bank B after ARCHIVE:SLOT: %s" % sim.bank("kit:B"))

        # Undo puts slot 30 back (as a Send delivers it) and leaves the rest.
        cli(home, *ports, "undo", "kit", "B", expect=0)
        expected[30] = programs_of(sent_form(listing_b))[30]
        if programs_of(sim.bank("kit:B")) != expected:
            fail("bank B after undo: %s" % sim.bank("kit:B"))

        # A slot beyond the bank, and one the archive does not hold.
        cli(home, *ports, "get", "kit", "A", "50", os.path.join(work, "x.kxrk"), expect=2)
        short = os.path.join(work, "short.kxr_kitbank")
        with zipfile.ZipFile(archive) as src, zipfile.ZipFile(short, "w") as dst:
            dst.writestr("Kit 012.kxrk", src.read("Kit 012.kxrk"))
        _, _, err = cli(home, *ports, "send", "kit", short + ":7", "B", "7", expect=1)
        if "holds no Kit 007" not in err:
            fail("a slot the archive does not hold: %r" % err)
    finally:
        sim.stop()


def diff(home, work):
    sim = StandIn(SIM, work, "--name", "DF")
    try:
        ports = ports_of("DF")
        kits_a = os.path.join(work, "a.kxr_kitbank")
        kits_b = os.path.join(work, "b.kxr_kitbank")
        drums = os.path.join(work, "u1.kxr_drumbank")
        cli(home, *ports, "get", "kit", "A", kits_a, expect=0)
        cli(home, *ports, "get", "kit", "B", kits_b, expect=0)
        cli(home, *ports, "get", "drum", "U1", drums, expect=0)

        _, out, _ = cli(home, "diff", kits_a, kits_a, expect=0)
        if out:
            fail("diff of an archive with itself printed %r" % out)
        _, out, _ = cli(home, "diff", "--json", kits_a, kits_a, expect=0)
        if json.loads(out) != {"kind": "kit", "differences": []}:
            fail("diff --json of the same archives: %r" % out)

        # Kit 003 left out of a copy: only in A one way, only in B the other.
        fewer = os.path.join(work, "fewer.kxr_kitbank")
        with zipfile.ZipFile(kits_a) as src, zipfile.ZipFile(fewer, "w") as dst:
            for name in src.namelist():
                if name != "Kit 003.kxrk":
                    dst.writestr(name, src.read(name))
        _, out, _ = cli(home, "diff", kits_a, fewer, expect=1)
        if out.splitlines() != ["Kit 003: only in A"]:
            fail("diff with a program left out: %r" % out)
        _, out, _ = cli(home, "diff", "--json", fewer, kits_a, expect=1)
        if json.loads(out) != {"kind": "kit",
                               "differences": [{"slot": 3, "state": "only-b"}]}:
            fail("diff --json the other way: %r" % out)

        # The archive sent whole to bank C is the same bank (248-byte kits come back as 247),
        # but for the slots it leaves empty: a Send cannot clear them, so they are only in B.
        bank_a = programs_of(sim.bank("kit:A"))
        kept = sorted(set(programs_of(sim.bank("kit:C"))) - set(bank_a))
        cli(home, *ports, "--quiet", "send", "kit", kits_a, "C", expect=0)
        _, out, _ = cli(home, *ports, "diff", kits_a, "kit:C", expect=1 if kept else 0)
        if out.splitlines() != ["Kit %03d: only in B" % slot for slot in kept]:
            fail("diff with the bank it was sent to (slots %s kept): %r" % (kept, out))

        # A kit of bank B moved into a slot of bank C, as a user does: only that slot differs.
        target = min(slot for slot in bank_a if slot >= 5)
        source = next(slot for slot, program in sorted(programs_of(sim.bank("kit:B")).items())
                      if program != bank_a[target])
        cli(home, *ports, "send", "kit", "%s:%d" % (kits_b, source), "C", str(target), expect=0)
        _, out, _ = cli(home, *ports, "diff", kits_a, "kit:C", expect=1)
        lines = sorted(["Kit %03d: changed" % target] + ["Kit %03d: only in B" % s for s in kept])
        if out.splitlines() != lines:
            fail("diff after moving one kit into slot %d: %r" % (target, out))
        _, out, _ = cli(home, *ports, "diff", "--json", "kit:C", kits_a, expect=1)
        states = [(d["slot"], d["state"]) for d in json.loads(out)["differences"]]
        if json.loads(out)["kind"] != "kit" or states != sorted(
                [(target, "changed")] + [(s, "only-a") for s in kept]):
            fail("diff --json with the bank first: %r" % out)

        # Kits and drums never mix; an archive that is none is trouble too.
        for b in (drums, "drum:U1"):
            _, out, err = cli(home, *ports, "diff", kits_a, b, expect=2)
            if "never mix" not in err or out:
                fail("diff of kits with drums (%s): %r %r" % (b, out, err))
        cli(home, "diff", kits_a, os.path.join(work, "missing.kxr_kitbank"), expect=2)
    finally:
        sim.stop()


SCENARIOS = {"roundtrip": roundtrip, "refusals": refusals, "interrupt": interrupt,
             "cut-send": cut_send, "names": names, "progress": progress,
             "ports": ports, "detect": detect, "backup": backup, "backup-fail": backup_fail,
             "single": single, "diff": diff}


def main():
    home = Home()
    try:
        SCENARIOS[SCENARIO](home, os.path.join(home.path, "work"))
    finally:
        home.remove()


if __name__ == "__main__":
    if SCENARIO not in SCENARIOS:
        print("unknown scenario %r" % SCENARIO)
        sys.exit(2)
    run(main)
