#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy) on our own sources as a build compiles them.

  scripts/tidy.py [BUILD_DIR]     (default build; needs its compile_commands.json)

KETTRO_TIDY_JOBS sets how many clang-tidy run at once (default: one per core).
Our sources: External, Src, Tools and Tests, generated files and the fuzz corpora left out.
Every finding is an error; exits 1 when there is one, 2 when it cannot run.

Most of a clang-tidy run goes on matching the standard library's and the toolkit's headers,
not our file. Files compiled with the same flags are therefore checked together, several to one
run (a group file that includes them), so a group pays for the headers once. Findings in our
files are reported at their own lines as usual. A file that does not compile within its group
(it defines a name that an earlier file of the group defines too) is checked again.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

GROUP_SIZE = 8
OUR_FOLDERS = ("External", "Src", "Tools", "Tests")
# "path:line:col: warning: text [check,...]" starts a diagnostic; the lines after it (the source
# line, the caret, notes) belong to it.
DIAGNOSTIC = re.compile(r"^(?P<path>[^:\s][^:]*):\d+:\d+: (?P<level>warning|error): .*\[(?P<checks>[^\]]+)\]$")
# What clang-tidy prints after a file's diagnostics.
TRAILER = re.compile(r"^(\d+ warnings? (generated|treated as errors)|Suppressed \d+ warnings|"
                     r"Use -header-filter|Error while processing)")


def our_entries(build, top):
    """The compile commands of our own files, one per file (its first target's flags)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    seen = set()
    for entry in entries:
        path = entry["file"]
        if not path.startswith(top + "/") or path in seen:
            continue
        if path[len(top) + 1:].split("/")[0] not in OUR_FOLDERS:
            continue
        seen.add(path)
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        yield entry["directory"], path, args


def flags_of(args, path):
    """The arguments without the file's own: the source and the object file."""
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != path:
            out.append(arg)
    return tuple(out)


def make_groups(entries, folder):
    """Files with the same flags, in groups of at most GROUP_SIZE, each with its group file and a
    compile_commands.json of the groups in `folder`."""
    by_flags = {}
    for directory, path, args in entries:
        by_flags.setdefault((directory, flags_of(args, path)), []).append(path)
    groups, commands = [], []
    for (directory, flags), paths in by_flags.items():
        count = -(-len(paths) // GROUP_SIZE)
        size = -(-len(paths) // count)
        for start in range(0, len(paths), size):
            members = paths[start:start + size]
            unit = os.path.join(folder, "group-%d.cpp" % len(groups))
            with open(unit, "w", encoding="utf-8") as f:
                f.writelines('#include "%s"\n' % p for p in members)
            args = list(flags) + ["-c", unit, "-o", unit + ".o"]
            commands.append({"directory": directory, "file": unit, "arguments": args})
            groups.append((unit, members))
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(commands, f)
    return groups


def tidy(build, path, *extra):
    run = subprocess.run(["clang-tidy", "-p", build, "--quiet", *extra, path],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    return run.stdout


def findings(output, unit=None):
    """The diagnostics of a clang-tidy output, each with the lines that belong to it (its source
    line, caret and notes). In a group's output the group file's own lines (its includes of .cpp
    files) are not findings."""
    blocks, block = [], None
    for line in output.splitlines():
        match = DIAGNOSTIC.match(line)
        if match:
            block = [line] if match.group("path") != unit else None
            if block is not None:
                blocks.append(block)
        elif TRAILER.match(line):
            block = None
            if line.startswith("Error while processing") and unit is None:
                blocks.append([line])
        elif block is not None:
            block.append(line)
    return ["\n".join(b) for b in blocks]


def path_of(finding):
    return DIAGNOSTIC.match(finding.splitlines()[0]).group("path")


def check_group(build, group_build, group):
    """The findings of one group, and how many of its files were checked again. A file that does
    not compile within the group (it defines a name that another file of the group defines too)
    is checked again with the others that did not, until each compiled; the findings in the
    files that compiled stand, since their code compiled as it does alone. Where the compiler
    stopped, or an error is not in one of the group's files, each file is checked alone."""
    unit, members = group
    found, again = [], 0
    while len(members) > 1:
        with open(unit, "w", encoding="utf-8") as f:
            f.writelines('#include "%s"\n' % p for p in members)
        # Every error is reported, so the compiler never stops early and skips the files after it.
        output = tidy(group_build, unit, "--extra-arg=-ferror-limit=0")
        group_found = findings(output, unit)
        failed = {path_of(f) for f in group_found if "[clang-diagnostic-error]" in f.splitlines()[0]}
        if not failed and "Error while processing" not in output:
            return found + group_found, again
        if "fatal error:" in output or not failed <= set(members):
            break
        found += [f for f in group_found if path_of(f) not in failed]
        members = [p for p in members if p in failed]
        again += len(members)
    for path in members:
        found += findings(tidy(build, path))
    return found, again


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(top)
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print("%s: no %s/compile_commands.json" % (sys.argv[0], build), file=sys.stderr)
        return 2
    entries = list(our_entries(build, top))
    jobs = int(os.environ.get("KETTRO_TIDY_JOBS") or os.cpu_count() or 2)
    with tempfile.TemporaryDirectory(prefix="tidy-", dir=build) as folder:
        groups = make_groups(entries, folder)
        groups.sort(key=lambda g: -len(g[1]))
        print("clang-tidy on %d files in %d groups" % (len(entries), len(groups)), flush=True)
        found, again = [], 0
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for group_found, group_again in pool.map(lambda g: check_group(build, folder, g), groups):
                found += group_found
                again += group_again
    if again:
        print("%d times a file did not compile within its group and was checked again" % again)
    unique = list(dict.fromkeys(found))
    if unique:
        print("\n".join(unique), file=sys.stderr)
        print("%s: clang-tidy findings (%d); see above" % (sys.argv[0], len(unique)), file=sys.stderr)
        return 1
    print("clang-tidy: no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
