#!/usr/bin/env python3
"""The registry and shortcut checks of check_setup.sh, on what Wine's "reg export" wrote.

    setup_checks.py installed DUMP BEFORE INSTALL_DIR VERSION ASSOCIATIONS(0|1) PROGRAM_SIZE
        the uninstall entry of an install into INSTALL_DIR (a Windows path); with ASSOCIATIONS 1 the
        program's association keys naming the installed program, with 0 the keys of BEFORE unchanged
    setup_checks.py same DUMP OTHER LABEL
        the keys that setup and uninstall may touch are the same in both dumps
    setup_checks.py shortcut LNK PROGRAM
        the shortcut file names the installed program (a Windows path)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_checks import check, exit_code  # noqa: E402

USER = "HKEY_CURRENT_USER\\Software\\"
UNINSTALL = USER + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brenlow"
# What setup and uninstall may write: the classes, the registered applications, the uninstall
# entries and the program's own keys.
WATCHED = [USER + "Classes", USER + "RegisteredApplications",
           USER + "Microsoft\\Windows\\CurrentVersion\\Uninstall", USER + "Velkora"]
PROG_ID = USER + "Classes\\QuarnelViewer.Drawing"
APPLICATION = USER + "Classes\\Applications\\Brenlow.exe"


def read_dump(path):
    """{key: {value name ("@" for the unnamed one): data as written}} of a .reg file; {} when none."""
    try:
        raw = open(path, "rb").read()
    except OSError:
        return {}
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
    keys = {}
    current = None
    pending = ""
    for line in text.replace("\r\n", "\n").split("\n"):
        if pending:
            line = pending + line.strip()
            pending = ""
        if line.endswith("\\") and "=hex" in line:
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and (line.startswith('"') or line.startswith("@=")):
            name, data = split_value(line)
            current[name] = data
    return keys


def split_value(line):
    if line.startswith("@="):
        return "@", line[2:]
    i = 1
    name = []
    while line[i] != '"':
        if line[i] == "\\":
            i += 1
        name.append(line[i])
        i += 1
    return "".join(name), line[i + 2:]


def string(data):
    """The text of a REG_SZ as written ("..."), or None for another type."""
    if not (data.startswith('"') and data.endswith('"')):
        return None
    out = []
    i = 1
    while i < len(data) - 1:
        if data[i] == "\\" and i + 1 < len(data) - 1:
            i += 1
        out.append(data[i])
        i += 1
    return "".join(out)


# What the system writes on its own for programs that run (their display names), not setup.
SYSTEM_CACHE = USER + "Classes\\Local Settings"


def watched(keys):
    return {k: v for k, v in keys.items()
            if any(k == w or k.startswith(w + "\\") for w in WATCHED) and not k.startswith(SYSTEM_CACHE)}


def differences(a, b):
    lines = []
    for key in sorted(set(a) | set(b)):
        if key not in a:
            lines.append("+[%s] %s" % (key, b[key]))
        elif key not in b:
            lines.append("-[%s] %s" % (key, a[key]))
        elif a[key] != b[key]:
            lines.append("~[%s] %s -> %s" % (key, a[key], b[key]))
    return lines


def installed(dump, before, install_dir, version, associations, program_size):
    keys = read_dump(dump)
    entry = keys.get(UNINSTALL, {})
    program = install_dir + "\\Brenlow.exe"
    uninstaller = install_dir + "\\uninstall.exe"
    expected = {
        "DisplayName": "CAD查看器桌面端",
        "DisplayVersion": version,
        "Publisher": "Velkora",
        "DisplayIcon": '"%s",0' % program,
        "InstallLocation": install_dir,
        "UninstallString": '"%s"' % uninstaller,
        "QuietUninstallString": '"%s" /S' % uninstaller,
    }
    wrong = {k: string(entry.get(k, "")) for k, v in expected.items() if string(entry.get(k, "")) != v}
    check("uninstall entry: name, version, publisher, icon, folder, uninstall strings", not wrong,
          "got %s" % wrong)
    size = entry.get("EstimatedSize", "")
    kib = int(size[6:], 16) if size.startswith("dword:") else -1
    check("uninstall entry: its size in KiB covers the program", program_size // 1024 <= kib < program_size // 1024 + 4096,
          "EstimatedSize %s for a program of %d bytes" % (size, program_size))
    flags = {k: entry.get(k) for k in ("NoModify", "NoRepair", "FileAssociations")}
    check("uninstall entry: no modify or repair; the association choice kept",
          flags == {"NoModify": "dword:00000001", "NoRepair": "dword:00000001",
                    "FileAssociations": "dword:%08x" % associations}, flags)
    command = '"%s" "%%1"' % program
    if associations:
        prog = keys.get(PROG_ID + "\\shell\\open\\command", {})
        app = keys.get(APPLICATION + "\\shell\\open\\command", {})
        check("associations: the open commands name the installed program",
              string(prog.get("@", "")) == command and string(app.get("@", "")) == command, (prog, app))
        icon = string(keys.get(PROG_ID + "\\DefaultIcon", {}).get("@", ""))
        check("associations: the icon of the installed program", icon == '"%s",0' % program, icon)
        for extension in (".dwg", ".dxf"):
            progids = keys.get(USER + "Classes\\" + extension + "\\OpenWithProgids", {})
            check("associations: %s opens with the program" % extension,
                  progids.get("QuarnelViewer.Drawing", "").startswith("hex(0):"), progids)
        registered = keys.get(USER + "RegisteredApplications", {}).get("QuarnelViewer")
        check("associations: the registered application",
              string(registered or "") == "Software\\Classes\\QuarnelViewer.Drawing\\Capabilities", registered)
    else:
        old = read_dump(before)
        entries = UNINSTALL.rsplit("\\", 1)[0]
        mine = {k: v for k, v in watched(keys).items() if not k.startswith(UNINSTALL) and k != entries}
        theirs = {k: v for k, v in watched(old).items() if not k.startswith(UNINSTALL) and k != entries}
        changed = differences(theirs, mine)
        check("no association written", not changed, "; ".join(changed[:10]))


def same(dump, other, label):
    changed = differences(watched(read_dump(other)), watched(read_dump(dump)))
    check(label, not changed, "; ".join(changed[:12]))


def shortcut(lnk, program):
    try:
        data = open(lnk, "rb").read()
    except OSError as e:
        check("Start menu shortcut", False, e)
        return
    names = data[:4] == b"\x4c\0\0\0" and (program.encode("utf-16-le") in data or program.encode("latin-1") in data)
    check("Start menu shortcut to the installed program", names, "%d bytes" % len(data))


def main():
    command = sys.argv[1]
    if command == "installed":
        installed(*sys.argv[2:6], int(sys.argv[6]), int(sys.argv[7]))
    elif command == "same":
        same(*sys.argv[2:5])
    elif command == "shortcut":
        shortcut(*sys.argv[2:4])
    else:
        sys.exit("unknown command " + command)
    return exit_code()


if __name__ == "__main__":
    sys.exit(main())
