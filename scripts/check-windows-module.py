#!/usr/bin/env python3
"""Checks the built Windows VST3 library as a host and Windows see it.

- exports exactly GetPluginFactory, InitDll and ExitDll, under the library
  name Orvandel.vst3 (mingw-w64 objdump);
- imports only DLLs that ship with Windows (no compiler runtime or zlib DLL);
- carries the version resource below and nothing else in it, and the
  application manifest (asInvoker, common controls 6.0.0.0) (wrestool).

Usage: check-windows-module.py <path to Orvandel.vst3 inside the bundle>
"""
import re
import struct
import subprocess
import sys

EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}
LIBRARY_NAME = "Orvandel.vst3"

# Windows' own DLLs that a JUCE plug-in may import (compared in lower case).
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "dwrite.dll",
    "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uuid.dll", "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll", "ws2_32.dll",
    "wsock32.dll",
}

FILE_VERSION = (0, 3, 0, 0)
PRODUCT_VERSION = (0, 0, 0, 0)
TRANSLATION = (0x0409, 1252)
STRINGS = {
    "CompanyName": "Kelvarro",
    "FileDescription": "Orvandel",
    "FileVersion": "0.3.0",
    "ProductName": "Orvandel",
    "ProductVersion": "0.3.0",
}

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def check_exports_and_imports(module):
    dump = run("x86_64-w64-mingw32-objdump", "-p", module).decode()

    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", dump)
    exports = set(re.findall(r"\] (\S+)", table.group(1))) if table else set()
    check(exports == EXPORTS, f"exports {sorted(exports)}")

    name = re.search(r"^Name \s+[0-9a-f]+ (\S+)$", dump, re.MULTILINE)
    check(name is not None and name.group(1) == LIBRARY_NAME,
          f"library name in the export table: {name.group(1) if name else None}")

    imports = re.findall(r"DLL Name: (\S+)", dump)
    foreign = [dll for dll in imports if dll.lower() not in SYSTEM_DLLS]
    check(len(imports) > 0 and not foreign, f"imports only system DLLs {sorted(imports)}; others: {foreign}")


def read_block(data, offset):
    """One VS_VERSIONINFO-style block: (key, value bytes, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    position = offset + 6
    key_end = position
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[position:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child = read_block(data, position)
        children.append(child)
        position = (child[3] + 3) & ~3
    return key, value, children, end


def check_version_resource(module):
    listing = run("wrestool", "-l", module).decode()
    check(len(re.findall(r"--type=16 ", listing)) == 1, "one version resource")

    data = run("wrestool", "-x", "--raw", "--type=16", module)
    key, fixed, children, _ = read_block(data, 0)
    check(key == "VS_VERSION_INFO", f"version resource key {key!r}")

    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    check(signature == 0xFEEF04BD, "fixed file information present")
    file_version = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
    product_version = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
    check(file_version == FILE_VERSION, f"file version {file_version}")
    check(product_version == PRODUCT_VERSION, f"product version {product_version}")

    blocks = {child[0]: child for child in children}
    check(sorted(blocks) == ["StringFileInfo", "VarFileInfo"], f"blocks {sorted(blocks)}")

    tables = blocks.get("StringFileInfo", (None, None, [], None))[2]
    check([t[0] for t in tables] == ["040904E4"], f"string tables {[t[0] for t in tables]}")
    strings = {s[0]: s[1].decode("utf-16-le").rstrip("\0") for t in tables for s in t[2]}
    check(strings == STRINGS, f"strings {strings}")

    variables = blocks.get("VarFileInfo", (None, None, [], None))[2]
    translations = [struct.unpack_from("<HH", v[1]) for v in variables if v[0] == "Translation"]
    check(translations == [TRANSLATION], f"translation {translations}")


def check_manifest(module):
    manifest = run("wrestool", "-x", "--raw", "--type=24", module).decode("utf-8", "replace")
    check('level="asInvoker"' in manifest, "manifest runs asInvoker")
    check(re.search(r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"', manifest) is not None,
          "manifest asks for common controls 6.0.0.0")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    module = sys.argv[1]
    check_exports_and_imports(module)
    check_version_resource(module)
    check_manifest(module)
    if failures:
        sys.exit(f"{len(failures)} check(s) of {module} failed")


if __name__ == "__main__":
    main()
