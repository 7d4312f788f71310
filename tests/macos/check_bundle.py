#!/usr/bin/env python3
"""What a Mac reads from a macOS bundle, checked without one.

  check_bundle.py bundle BUNDLE IDENTIFIER VERSION KNOWN EXPORT...
      Contents/PkgInfo and Contents/Info.plist as a Mac reads them; the
      binary universal with exactly the x86-64 (10.13) and arm64 (11.0)
      slices, each with its build version, UUID, the two system libraries
      and nothing else to load, classic fixups, exactly the EXPORTs, every
      import from its own library on the KNOWN list and present in the
      slice's minimum system, and an ad-hoc signature whose every page hash
      matches the file.
  check_bundle.py stubs KNOWN STUB...
      every name a stub claims is on the KNOWN list for its library.

The LLVM tools read the tables (LLVM_BIN, default /usr/lib/llvm-14/bin); the
headers and the signature are read here, from the Mach-O layouts.
"""
import hashlib
import os
import plistlib
import re
import struct
import subprocess
import sys

LLVM = os.environ.get("LLVM_BIN", "/usr/lib/llvm-14/bin")
SLICES = {0x01000007: ("x86_64", (10, 13, 0)), 0x0100000C: ("arm64", (11, 0, 0))}
SDK = (11, 0, 0)
LIBRARIES = {"/usr/lib/libSystem.B.dylib": "libSystem", "/usr/lib/libc++.1.dylib": "libc++"}
LC_UUID, LC_CODE_SIGNATURE, LC_VERSION_MIN_MACOSX, LC_BUILD_VERSION = 0x1B, 0x1D, 0x24, 0x32
LC_LOAD_DYLIB, LC_DYLD_INFO_ONLY, LC_DYLD_CHAINED_FIXUPS = 0xC, 0x80000022, 0x80000034
DYLIB_COMMANDS = {0xC, 0xD, 0x18 | 0x80000000, 0x1F | 0x80000000, 0x20, 0x23 | 0x80000000}
PLATFORM_MACOS = 1

failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)
    return ok


def version(packed):
    return (packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF)


def text(v):
    return ".".join(map(str, v))


def read_known(path):
    known = {}
    for line in open(path):
        fields = line.split()
        if fields and not fields[0].startswith("#"):
            known[fields[0]] = (fields[1], tuple(int(x) for x in fields[2].split(".")) + (0,))
    return known


def fat_slices(data):
    magic, count = struct.unpack_from(">II", data, 0)
    if not expect(magic == 0xCAFEBABE, "not a universal file"):
        return {}
    slices = {}
    for i in range(count):
        cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        slices[cpu & 0xFFFFFFFF] = data[offset:offset + size]
    return slices


def load_commands(slice_):
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", slice_, 0)
    expect(magic == 0xFEEDFACF, "slice is not 64-bit Mach-O")
    expect(filetype == 8, "file type %d, not a bundle" % filetype)
    at, commands = 32, []
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", slice_, at)
        commands.append((cmd, slice_[at:at + size]))
        at += size
    return commands


def check_signature(arch, slice_, command):
    dataoff, datasize = struct.unpack_from("<II", command, 8)
    expect(dataoff + datasize == len(slice_), arch + ": the signature is not at the end")
    blob = slice_[dataoff:dataoff + datasize]
    magic, length, count = struct.unpack_from(">III", blob, 0)
    if not expect(magic == 0xFADE0CC0 and length <= datasize, arch + ": no signature super blob"):
        return
    directories = [offset for kind, offset in
                   (struct.unpack_from(">II", blob, 12 + 8 * i) for i in range(count)) if kind == 0]
    if not expect(len(directories) == 1, arch + ": not one code directory"):
        return
    cd = blob[directories[0]:]
    (magic, _, cd_version, flags, hash_offset, ident_offset, special, slots, limit,
     hash_size, hash_type, _, page_log) = struct.unpack_from(">9I4B", cd, 0)
    expect(magic == 0xFADE0C02, arch + ": bad code directory")
    expect(cd_version == 0x20400, arch + ": code directory version 0x%x" % cd_version)
    expect(flags == 0x20002, arch + ": flags 0x%x, not ad hoc and linker-signed" % flags)
    expect(hash_type == 2 and hash_size == 32, arch + ": not SHA-256")
    expect(special == 0, arch + ": %d special slots" % special)
    expect(limit == dataoff, arch + ": the code limit is not the signature's offset")
    page = 1 << page_log
    expect(page == 4096, arch + ": pages of %d bytes" % page)
    expect(slots == (limit + page - 1) // page, arch + ": %d code slots" % slots)
    identifier = cd[ident_offset:cd.index(b"\0", ident_offset)]
    expect(identifier != b"", arch + ": no identifier")
    bad = [i for i in range(slots)
           if hashlib.sha256(slice_[i * page:min((i + 1) * page, limit)]).digest()
           != cd[hash_offset + i * hash_size:hash_offset + (i + 1) * hash_size]]
    expect(not bad, arch + ": pages %s do not match their hashes" % bad[:8])


def tool(*args):
    return subprocess.run([os.path.join(LLVM, args[0])] + list(args[1:]), check=True,
                          capture_output=True, text=True).stdout


def imports(binary, arch):
    """(library, name) of every bind, lazy bind and weak bind."""
    found, table = set(), None
    out = tool("llvm-objdump", "--macho", "--arch=" + arch, "--bind", "--lazy-bind",
               "--weak-bind", binary)
    for line in out.splitlines():
        fields = line.split()
        if line.endswith("table:"):
            table = line.split()[0]
        elif not fields or fields[0] == "segment" or binary in line:
            continue
        elif table == "Bind":
            found.add((fields[5], fields[6]))
        elif table == "Lazy":
            found.add((fields[3], fields[4]))
        elif table == "Weak":
            found.add(("(weak)", fields[-1]))
    return found


def check_slice(arch, minimum, slice_, binary, known, exports):
    commands = load_commands(slice_)
    kinds = [cmd for cmd, _ in commands]
    expect(kinds.count(LC_UUID) == 1, arch + ": not one UUID")
    expect(kinds.count(LC_CODE_SIGNATURE) == 1, arch + ": not one code signature")
    expect(LC_DYLD_CHAINED_FIXUPS not in kinds, arch + ": chained fixups")
    expect(LC_DYLD_INFO_ONLY in kinds, arch + ": no classic fixups")
    libraries = []
    for cmd, body in commands:
        if cmd == LC_UUID:
            expect(body[8:24] != bytes(16), arch + ": zero UUID")
        elif cmd == LC_VERSION_MIN_MACOSX:
            v, sdk = struct.unpack_from("<II", body, 8)
            expect(arch == "x86_64", arch + ": the older version command")
            expect(version(v) == minimum and version(sdk) == SDK,
                   "%s: minimum %s, SDK %s" % (arch, text(version(v)), text(version(sdk))))
        elif cmd == LC_BUILD_VERSION:
            platform, v, sdk = struct.unpack_from("<III", body, 8)
            expect(arch == "arm64", arch + ": a build version command")
            expect(platform == PLATFORM_MACOS and version(v) == minimum and version(sdk) == SDK,
                   "%s: platform %d, minimum %s, SDK %s" % (arch, platform, text(version(v)),
                                                             text(version(sdk))))
        elif cmd == LC_CODE_SIGNATURE:
            check_signature(arch, slice_, body)
        elif cmd in DYLIB_COMMANDS:
            expect(cmd == LC_LOAD_DYLIB, arch + ": library command 0x%x" % cmd)
            name_at = struct.unpack_from("<I", body, 8)[0]
            libraries.append(body[name_at:].split(b"\0")[0].decode())
    expect(LC_VERSION_MIN_MACOSX in kinds or LC_BUILD_VERSION in kinds, arch + ": no version")
    expect(sorted(libraries) == sorted(LIBRARIES), arch + ": loads %s" % libraries)

    names = sorted(l.split()[-1] for l in
                   tool("llvm-nm", "-g", "--defined-only", "--arch=" + arch, binary).splitlines()
                   if l.strip() and not l.endswith(":"))
    expect(names == sorted("_" + e for e in exports), arch + ": exports %s" % names)

    for library, name in sorted(imports(binary, arch)):
        entry = known.get(name)
        if not expect(entry is not None and entry[0] == library,
                      "%s: imports %s from %s, not a known export of it" % (arch, name, library)):
            continue
        expect(entry[1] <= minimum, "%s: %s needs macOS %s, the slice runs from %s"
               % (arch, name, text(entry[1]), text(minimum)))


def check_bundle(bundle, identifier, project_version, known, exports):
    contents = os.path.join(bundle, "Contents")
    with open(os.path.join(contents, "PkgInfo"), "rb") as f:
        expect(f.read() == b"BNDL????", "PkgInfo is not BNDL????")
    with open(os.path.join(contents, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    wanted = {"CFBundleExecutable": "Vantorelle", "CFBundleIdentifier": identifier,
              "CFBundleInfoDictionaryVersion": "6.0", "CFBundleName": "Vantorelle",
              "CFBundlePackageType": "BNDL", "CFBundleShortVersionString": project_version,
              "CFBundleVersion": project_version, "LSMinimumSystemVersion": "10.13"}
    for key, value in wanted.items():
        expect(info.get(key) == value, "Info.plist %s is %r, not %r" % (key, info.get(key), value))
    binary = os.path.join(contents, "MacOS", info.get("CFBundleExecutable", "?"))
    with open(binary, "rb") as f:
        slices = fat_slices(f.read())
    expect(sorted(slices) == sorted(SLICES), "slices for CPUs %s" % [hex(c) for c in slices])
    for cpu, (arch, minimum) in SLICES.items():
        if cpu in slices:
            check_slice(arch, minimum, slices[cpu], binary, known, exports)


def check_stubs(known, stubs):
    for stub in stubs:
        data = open(stub).read()
        library = {"libSystem.B.dylib": "libSystem", "libc++.1.dylib": "libc++"}[
            re.search(r"install-name:\s*'/usr/lib/([^']+)'", data).group(1)]
        for block in re.findall(r"symbols:\s*\[([^\]]*)\]", data):
            for name in block.replace(",", " ").split():
                expect(known.get(name, ("?",))[0] == library,
                       "%s claims %s, not a known export of %s" % (stub, name, library))


def main(argv):
    if len(argv) >= 6 and argv[1] == "bundle":
        check_bundle(argv[2], argv[3], argv[4], read_known(argv[5]), argv[6:])
    elif len(argv) >= 4 and argv[1] == "stubs":
        check_stubs(read_known(argv[2]), argv[3:])
    else:
        print(__doc__.strip())
        return 2
    for failure in failures:
        print("FAIL " + failure)
    print("%s: %s" % (argv[2], "ok" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
