#!/usr/bin/env python3
"""The resources of quillet.exe as Windows tools read them, checked with Debian's icoutils
(wrestool, icotool): the icon group, the version resource, the manifest, and the PE header's
subsystem; and, read with mingw's objdump, that it imports only DLLs every Windows 10 has and
carries no debug info; and that the Windows smoke script reads the same in every PowerShell.
Usage: resources_test.py quillet.exe objdump windows-smoke.ps1"""
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []

# DLLs that are part of every Windows 10 (lower case). Anything else the loader must find
# beside the program or on the PATH, and a clean Windows stops before the program starts.
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
                "oleaut32.dll", "shcore.dll", "comctl32.dll", "msvcrt.dll"}


def check(ok, what):
    print(("ok:     " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def resource(exe, kind):
    return run("wrestool", "--extract", "--raw", f"--type={kind}", exe)


def version_strings(data):
    """The StringFileInfo values and the fixed file and product versions of a VS_VERSIONINFO."""
    strings, fixed = {}, {}

    def node(offset):
        length, value_length, text_type = struct.unpack_from("<HHH", data, offset)
        end = offset + length
        key_start = offset + 6
        key_end = key_start
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[key_start:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        if key == "VS_VERSION_INFO":
            signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, value)
            assert signature == 0xFEEF04BD, "no VS_FIXEDFILEINFO"
            fixed["file"] = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
            fixed["product"] = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
        elif text_type == 1 and value_length:
            strings[key] = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
        child = (value + (2 * value_length if text_type == 1 else value_length) + 3) & ~3
        while child < end:
            child = (node(child) + 3) & ~3
        return end

    node(0)
    return strings, fixed


def check_imports_and_debug_info(exe, objdump):
    headers = run(objdump, "--private-headers", "--section-headers", exe).decode()
    imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    print("imports:", sorted(imported))
    check("kernel32.dll" in imported and imported <= WINDOWS_DLLS,
          f"imports only Windows' own DLLs, found also {sorted(imported - WINDOWS_DLLS)}")
    debug_sections = re.findall(r"^\s*\d+\s+(\.debug\S*)", headers, re.MULTILINE)
    check(not debug_sections, f"no debug sections, found {debug_sections}")


def check_script_encoding(script):
    """Windows PowerShell 5.1 reads a script without a byte-order mark in the ANSI code page."""
    with open(script, "rb") as source:
        data = source.read()
    check(data.isascii() or data.startswith(b"\xef\xbb\xbf"),
          f"{script} is ASCII or UTF-8 with a byte-order mark")


def main(exe, objdump, script):
    check_script_encoding(script)
    check_imports_and_debug_info(exe, objdump)
    listing = run("wrestool", "--list", exe).decode()
    print(listing)
    kinds = re.findall(r"--type=(\d+) --name=(\S+)", listing)
    check(sum(kind == "3" for kind, _ in kinds) == 7, "seven icon images")
    check(("14", "1") in kinds, "icon group 1, the executable's icon")
    check(("16", "1") in kinds, "a version resource")
    check(("24", "1") in kinds, "a manifest read when the process starts (resource 1)")

    with tempfile.NamedTemporaryFile(suffix=".ico") as icon:
        icon.write(run("wrestool", "--extract", "--type=14", exe))
        icon.flush()
        images = run("icotool", "--list", icon.name).decode()
    print(images)
    sizes = sorted(
        (int(width), int(depth))
        for width, height, depth in re.findall(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", images)
        if width == height
    )
    check(sizes == [(size, 32) for size in (16, 24, 32, 48, 64, 128, 256)],
          f"icon group of 16 to 256 px at 32 bits, found {sizes}")

    strings, fixed = version_strings(resource(exe, 16))
    print(strings, fixed)
    for key, wanted in (("ProductName", "Quillet"), ("FileDescription", "Quillet"), ("FileVersion", "1.0.4"),
                        ("ProductVersion", "1.0.4")):
        check(strings.get(key) == wanted, f"{key} is {wanted!r} (found {strings.get(key)!r})")
    check(fixed == {"file": (1, 0, 4, 0), "product": (1, 0, 4, 0)}, f"fixed versions 1.0.4.0, found {fixed}")

    manifest = ET.fromstring(resource(exe, 24))
    found = {element.tag.split("}")[-1]: element for element in manifest.iter()}
    identities = [element.attrib for element in manifest.iter() if element.tag.endswith("assemblyIdentity")]
    check(any(identity.get("name") == "Microsoft.Windows.Common-Controls" and identity.get("version") == "6.0.0.0"
              for identity in identities), "common controls 6.0")
    check("dpiAwareness" in found and found["dpiAwareness"].text.split(",")[0].strip() == "PerMonitorV2",
          "per-monitor-v2 DPI awareness first")
    check("dpiAware" in found and found["dpiAware"].text.strip() == "true/pm", "true/pm for older systems")
    check("supportedOS" in found and found["supportedOS"].get("Id") == "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "supportedOS Windows 10")
    check("requestedExecutionLevel" in found and found["requestedExecutionLevel"].get("level") == "asInvoker",
          "asInvoker")
    check("longPathAware" in found and found["longPathAware"].text.strip() == "true", "long paths")

    with open(exe, "rb") as program:
        image = program.read(4096)
    header = struct.unpack_from("<I", image, 0x3C)[0]
    optional = header + 24
    major, minor = struct.unpack_from("<HH", image, optional + 48)
    subsystem = struct.unpack_from("<H", image, optional + 68)[0]
    symbols = struct.unpack_from("<I", image, header + 16)[0]
    check(symbols == 0, f"no symbol table, found {symbols} symbols")
    check(subsystem == 2, "a graphical program without a console")
    check((major, minor) >= (6, 2), f"subsystem version 6.2 or later, found {major}.{minor}")

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
