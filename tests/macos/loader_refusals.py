#!/usr/bin/env python3
"""What the Mach-O loader refuses, each case one change to a good slice.

  loader_refusals.py HOST LOADER BINARY WORKDIR

BINARY is a universal macOS module; HOST a Linux test host whose "info"
command loads a file (the VST 2.4 test host). Each case writes a changed copy
of the x86_64 slice, loads it with the loader preloaded, and expects the
load to fail with the reason named; the unchanged slice must load.
"""
import os
import struct
import subprocess
import sys

LC_SEGMENT_64, LC_LOAD_DYLIB, LC_DYLD_INFO_ONLY = 0x19, 0xC, 0x80000022


def slices(data):
    count = struct.unpack_from(">I", data, 4)[0]
    out = {}
    for i in range(count):
        cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        out[cpu] = bytearray(data[offset:offset + size])
    return out


def commands(s):
    ncmds = struct.unpack_from("<I", s, 16)[0]
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", s, at)
        yield at, cmd, size
        at += size


def set_command(s, at, cmd):
    struct.pack_into("<I", s, at, cmd)


def library_at(s, name):
    for at, cmd, _ in commands(s):
        if cmd == LC_LOAD_DYLIB:
            text_at = at + struct.unpack_from("<I", s, at + 8)[0]
            if s[text_at:text_at + len(name)] == name:
                return at, text_at
    raise LookupError(name)


def chained_fixups(s):
    for at, cmd, _ in commands(s):
        if cmd == LC_DYLD_INFO_ONLY:
            set_command(s, at, 0x80000034)


def other_library(s):
    _, text_at = library_at(s, b"/usr/lib/libc++.1.dylib")
    s[text_at:text_at + 23] = b"/usr/lib/libc++.2.dylib"


def weak_library(s):
    at, _ = library_at(s, b"/usr/lib/libc++.1.dylib")
    set_command(s, at, 0x80000018)


def thread_local(s):
    """The first section of __DATA made a thread-local one."""
    for at, cmd, _ in commands(s):
        if cmd == LC_SEGMENT_64 and s[at + 8:at + 24].rstrip(b"\0") == b"__DATA":
            struct.pack_into("<I", s, at + 72 + 64, 0x11)
            return


def unknown_import(s):
    at = s.index(b"_rand\0")  # in the lazy bind table
    s[at:at + 5] = b"_ranZ"


def truncated(s):
    del s[len(s) // 2:]


def another_cpu(s):
    struct.pack_into("<i", s, 4, 0x0100000C)


CASES = [
    ("another CPU", another_cpu, "built for another CPU"),
    ("chained fixups", chained_fixups, "chained fixups"),
    ("a third library", other_library, "imports from /usr/lib/libc++.2.dylib"),
    ("a weak library", weak_library, "library command 0x80000018"),
    ("thread-local variables", thread_local, "thread-local variables"),
    ("an import this process lacks", unknown_import, "_ranZ is not in this process"),
    ("a truncated file", truncated, "outside the file"),
]


def load(host, loader, path):
    env = dict(os.environ, LD_PRELOAD=loader)
    run = subprocess.run([host, "info", path], env=env, capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main(host, loader, binary, work):
    os.makedirs(work, exist_ok=True)
    good = slices(open(binary, "rb").read())[0x01000007]
    failures = 0
    for name, change, reason in [("nothing", lambda s: None, None)] + CASES:
        changed = bytearray(good)
        change(changed)
        path = os.path.join(work, "changed-" + name.replace(" ", "-"))
        with open(path, "wb") as f:
            f.write(changed)
        code, out = load(host, loader, path)
        ok = code == 0 if reason is None else code != 0 and reason in out
        print("%s %s%s" % ("ok  " if ok else "FAIL", name,
                            "" if ok else ": " + (out.strip().splitlines() or ["(no output)"])[-1]))
        failures += not ok
    print("%d passed, %d failed" % (len(CASES) + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print(__doc__.strip())
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
