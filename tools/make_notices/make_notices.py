#!/usr/bin/env python3
"""Writes the licence material that Brenlow.exe carries (desktop/resources/notices/):

  THIRD-PARTY-NOTICES.txt.in   the notices of the libraries linked into Brenlow.exe (CR LF line ends)
  LICENSE.txt                  the Mozilla Public License 2.0, the licence of the viewer's own code
  bundle-manifest.json.in      what the exported folder holds: names, byte counts and SHA-256
  QuarnelViewer-ThirdPartyLicenses.zip   the linked libraries' copyright files

The two ".in" files leave the release version (@BRENLOW_VERSION@) and the figures of the notices,
which hold the version (@NOTICES_BYTES@, @NOTICES_SHA256@), to the build: desktop/CMakeLists.txt
fills them in from the version of the top-level project() and names the archive after it.

The texts come from the copyright files of the Debian packages whose code is linked in and from
Debian's MPL-2.0 text, so this runs on a machine with the mingw-w64 build packages installed:
    python3 tools/make_notices/make_notices.py [--with-zlib]
--with-zlib adds zlib once the program links it. The outputs are committed; the build never runs this.
"""
import argparse
import hashlib
import io
import json
import os
import sys
import zipfile

VERSION = "@BRENLOW_VERSION@"
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "desktop", "resources", "notices")
MPL = "/usr/share/common-licenses/MPL-2.0"

# (name in the notices, what of it is linked, Debian package, member name in the archive)
LIBRARIES = [
    ("mingw-w64 runtime and winpthreads",
     "the C runtime start-up code, the import libraries and the POSIX threads library",
     "mingw-w64-x86-64-dev", "mingw-w64/copyright.txt"),
    ("GCC runtime libraries",
     "libgcc and the C++ standard library (libstdc++), under the GCC Runtime Library Exception",
     "gcc-mingw-w64-x86-64-posix-runtime", "gcc-runtime/copyright.txt"),
]
ZLIB = ("zlib", "the deflate decompressor", "libz-mingw-w64", "zlib/copyright.txt")


def package_copyright(package):
    path = "/usr/share/doc/%s/copyright" % package
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def notices_text(libraries):
    parts = [
        "CAD查看器桌面端 (Brenlow.exe) %s\n" % VERSION,
        "Third-party notices\n",
        "\n",
        "Brenlow.exe contains code of the libraries listed below. Each is followed by the copyright\n",
        "and licence file of the Debian package it was built from.\n",
        "\n",
    ]
    for name, what, package, _ in libraries:
        parts.append("  - %s: %s (Debian package %s)\n" % (name, what, package))
    for name, what, package, _ in libraries:
        parts.append("\n" + "=" * 78 + "\n")
        parts.append("%s\n" % name)
        parts.append("Debian package %s, /usr/share/doc/%s/copyright\n" % (package, package))
        parts.append("=" * 78 + "\n\n")
        parts.append(package_copyright(package).rstrip("\n") + "\n")
    return crlf("".join(parts)).encode("utf-8")


def licence_archive(libraries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for _, _, package, member in libraries:
            info = zipfile.ZipInfo(member, date_time=(2026, 10, 26, 21, 2, 30))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, package_copyright(package).encode("utf-8"))
    return buffer.getvalue(), len(libraries)


def describe(name, data):
    return {"name": name, "bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--with-zlib", action="store_true")
    args = parser.parse_args()
    libraries = LIBRARIES + ([ZLIB] if args.with_zlib else [])

    notices = notices_text(libraries)
    with open(MPL, "rb") as f:
        licence = f.read()
    archive, members = licence_archive(libraries)
    archive_name = "QuarnelViewer-ThirdPartyLicenses-%s.zip" % VERSION
    manifest = {
        "schema": 2,
        "version": VERSION,
        "notices": {"name": "THIRD-PARTY-NOTICES.txt", "bytes": "@NOTICES_BYTES@",
                    "sha256": "@NOTICES_SHA256@"},
        "license": describe("LICENSE.txt", licence),
        "license_archive": dict(describe(archive_name, archive), members=members),
        "libraries": [name for name, _, _, _ in libraries],
        "export_command": "Brenlow.exe --export-licenses <folder>",
    }
    manifest_text = json.dumps(manifest, ensure_ascii=False, indent=2) + "\n"
    manifest_bytes = manifest_text.replace('"@NOTICES_BYTES@"', "@NOTICES_BYTES@").encode("utf-8")

    os.makedirs(OUT, exist_ok=True)
    for name, data in [("THIRD-PARTY-NOTICES.txt.in", notices), ("LICENSE.txt", licence),
                       ("bundle-manifest.json.in", manifest_bytes),
                       ("QuarnelViewer-ThirdPartyLicenses.zip", archive)]:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %s" % OUT, file=sys.stderr)


if __name__ == "__main__":
    main()
