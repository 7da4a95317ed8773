#!/usr/bin/env python3
"""What users download, read back without Wine: the version information of Brenlow.exe and of the
setup program (the build's version in the fixed part and in the strings, the names the program is
published under), and the portable zip (one folder of the version holding exactly the program and
its notices, each byte for byte as built).

    check_package.py VERSION PROGRAM SETUP PORTABLE_ZIP NOTICES_DIR
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_checks import check, exit_code  # noqa: E402

RT_VERSION = 16
PRODUCT_NAME = "CAD查看器桌面端"
PUBLISHER = "Velkora"


class PeError(Exception):
    pass


def resource_data(image, type_id):
    """The bytes of the first resource of a type (first name, first language) of a PE image."""
    if image[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva, size = struct.unpack_from("<II", image, directories + 2 * 8)
    if rva == 0 or size == 0:
        raise PeError("no resource directory")
    table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def offset(address):
        for start, length, raw in spans:
            if start <= address < start + length:
                return raw + address - start
        raise PeError("address 0x%x in no section" % address)

    base = offset(rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image, base + directory + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", image, base + directory + 16 + 8 * i)

    def first_below(directory, wanted=None):
        for name, target in entries(directory):
            if wanted is None or name == wanted:
                if not target & 0x80000000:
                    raise PeError("a leaf where a directory was expected")
                return target & 0x7FFFFFFF
        raise PeError("resource type %s missing" % wanted)

    names = first_below(0, type_id)
    languages = first_below(names)
    leaf = next(iter(entries(languages)))[1]
    if leaf & 0x80000000:
        raise PeError("a directory where a leaf was expected")
    data_rva, data_size = struct.unpack_from("<II", image, base + leaf)
    start = offset(data_rva)
    return image[start:start + data_size]


def version_info(block):
    """(fixed file version, product version, {string name: value}) of a VS_VERSIONINFO block."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = block.index(b"\0\0", at + 6)
        while (end - (at + 6)) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[at + 6:end].decode("utf-16-le")
        value = (end + 2 + 3) & ~3
        return length, value_length, kind, key, value

    length, value_length, _, key, value = node(0)
    if key != "VS_VERSION_INFO" or value_length < 52:
        raise PeError("not a version block: %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", block, value)
    if signature != 0xFEEF04BD:
        raise PeError("no fixed file information")

    def parts(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}

    def walk(at, end, depth):
        while at < end:
            length, value_length, kind, key, value = node(at)
            if length == 0:
                break
            if depth == 2:  # a string: its text up to its null (writers differ in what they count)
                strings[key] = block[value:at + length].decode("utf-16-le", "replace").split("\0")[0]
            elif key == "StringFileInfo" or depth == 1:
                walk(value, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk((value + value_length + 3) & ~3, length, 0)
    return parts(file_ms, file_ls), parts(product_ms, product_ls), strings


def check_version(label, path, version, expected_strings):
    try:
        with open(path, "rb") as f:
            fixed, product, strings = version_info(resource_data(f.read(), RT_VERSION))
    except (OSError, PeError, ValueError, struct.error, StopIteration) as e:
        check("%s: a version resource" % label, False, e)
        return
    check("%s: file and product version %s in the fixed part" % (label, version),
          fixed == version and product == version, "file %s, product %s" % (fixed, product))
    wrong = {k: strings.get(k) for k, v in expected_strings.items() if strings.get(k) != v}
    check("%s: the version strings" % label, not wrong, "got %s" % wrong)


def check_portable(path, version, program, notices_dir, notice_names):
    folder = "Brenlow-%s/" % version
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as e:
        check("portable zip: readable", False, e)
        return
    with archive:
        files = sorted(n for n in archive.namelist() if not n.endswith("/"))
        expected = sorted(folder + n for n in ["Brenlow.exe"] + notice_names)
        check("portable zip: one folder %s with the program and its notices" % folder, files == expected, files)
        sources = {folder + "Brenlow.exe": program}
        sources.update({folder + n: os.path.join(notices_dir, n) for n in notice_names})
        differ = [n for n in files if n in sources and archive.read(n) != open(sources[n], "rb").read()]
        check("portable zip: each file as built", not differ, differ)


def main():
    version, program, setup, portable, notices_dir = sys.argv[1:6]
    strings = {
        "CompanyName": PUBLISHER,
        "FileVersion": version,
        "ProductName": PRODUCT_NAME,
        "ProductVersion": version,
        "LegalCopyright": "© %s Velkora" % version.split(".")[0],
    }
    check_version("Brenlow.exe", program, version,
                  dict(strings, FileDescription=PRODUCT_NAME, OriginalFilename="Brenlow.exe"))
    check_version(os.path.basename(setup), setup, version,
                  dict(strings, OriginalFilename="Brenlow-%s-setup.exe" % version))
    notice_names = ["THIRD-PARTY-NOTICES.txt", "LICENSE.txt", "bundle-manifest.json",
                    "QuarnelViewer-ThirdPartyLicenses-%s.zip" % version]
    check_portable(portable, version, program, notices_dir, notice_names)
    for name in (program, setup):
        print("%s: %d bytes" % (os.path.basename(name), os.path.getsize(name)))
    return exit_code()


if __name__ == "__main__":
    sys.exit(main())
