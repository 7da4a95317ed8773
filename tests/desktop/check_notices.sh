#!/usr/bin/env bash
# "--export-licenses" and "--export-source-components": the four files, their manifest, and the exit
# codes of the cases that must write nothing.
source "$(dirname "$0")/check_common.sh"
ensure_wine_prefix
work="$DESKTOP_WORK/notices"
rm -rf "$work"
mkdir -p "$work"
resources=$NOTICES_DIR  # the notices as the build wrote them, with its version
version=$BRENLOW_VERSION
names="LICENSE.txt QuarnelViewer-ThirdPartyLicenses-$version.zip THIRD-PARTY-NOTICES.txt bundle-manifest.json"

run() {  # run ARGS...: the exit code of the program
  local rc=0
  timeout 120 wine "$BRENLOW_EXE" "$@" >/dev/null 2>&1 || rc=$?
  echo "$rc"
}
expect() {  # expect LABEL EXPECTED GOT
  check "$1" "$([ "$3" -eq "$2" ]; echo $?)" "exit $3, expected $2"
}
listing() { (cd "$1" && find . -mindepth 1 | sort | tr '\n' ' '); }

# Twice into a folder three levels below one that does not exist.
out="$work/a/b/c"
expect "export into a new chain" 0 "$(run --export-licenses "$(windows_path "$out")")"
check "exactly the four files" "$([ "$(ls "$out" | sort | tr '\n' ' ')" = "$(echo $names | tr ' ' '\n' | sort | tr '\n' ' ')" ]; echo $?)" "$(ls "$out" | tr '\n' ' ')"
for name in THIRD-PARTY-NOTICES.txt LICENSE.txt bundle-manifest.json "QuarnelViewer-ThirdPartyLicenses-$version.zip"; do
  cmp -s "$out/$name" "$resources/$name"
  check "$name equals the resource" $?
done
before=$(stat -c '%Y %s' "$out"/* | tr '\n' ' ')
sleep 1
expect "second export" 0 "$(run --export-licenses "$(windows_path "$out")")"
check "the second run leaves the files untouched" "$([ "$(stat -c '%Y %s' "$out"/* | tr '\n' ' ')" = "$before" ]; echo $?)"

python3 - "$out" "$version" <<'PY'
import hashlib, json, os, sys, zipfile
out = sys.argv[1]
m = json.load(open(os.path.join(out, "bundle-manifest.json"), encoding="utf-8"))
bad = []
if m.get("schema") != 2: bad.append("schema")
if m.get("version") != sys.argv[2]: bad.append("version")
if not open(os.path.join(out, "THIRD-PARTY-NOTICES.txt"), "rb").read().split(b"\r\n", 1)[0].endswith(sys.argv[2].encode()):
    bad.append("version in the notices")
for key in ("notices", "license", "license_archive"):
    entry = m[key]
    data = open(os.path.join(out, entry["name"]), "rb").read()
    if entry["bytes"] != len(data) or entry["sha256"] != hashlib.sha256(data).hexdigest(): bad.append(key)
archive = zipfile.ZipFile(os.path.join(out, m["license_archive"]["name"]))
if m["license_archive"]["members"] != len(archive.namelist()): bad.append("members")
notices = open(os.path.join(out, "THIRD-PARTY-NOTICES.txt"), "rb").read()
if notices.count(b"\n") != notices.count(b"\r\n") or notices.replace(b"\r\n", b"").count(b"\r"): bad.append("line ends")
for name in m["libraries"]:
    if name.encode() not in notices: bad.append("names " + name)
for needed in (b"mingw-w64", b"winpthreads", b"GCC"):
    if needed not in notices: bad.append("lacks " + needed.decode())
print(" ".join(bad))
sys.exit(1 if bad else 0)
PY
check "the manifest describes the files; CR LF only; every linked library named" $?

# An edited LICENSE.txt: 6 and nothing else written.
edited="$work/edited"
mkdir -p "$edited"
echo changed >"$edited/LICENSE.txt"
expect "an edited LICENSE.txt" 6 "$(run --export-licenses "$(windows_path "$edited")")"
check "nothing else written" "$([ "$(listing "$edited")" = "./LICENSE.txt " ]; echo $?)" "$(listing "$edited")"

# A folder named LICENSE.txt.
folder="$work/folder"
mkdir -p "$folder/LICENSE.txt"
expect "a folder LICENSE.txt" 6 "$(run --export-licenses "$(windows_path "$folder")")"

# No source components in this build.
expect "--export-source-components" 7 "$(run --export-source-components "$(windows_path "$work/sources")")"
check "its folder is not created" "$([ ! -e "$work/sources" ]; echo $?)"
expect "an empty folder argument" 2 "$(run --export-licenses "")"

# A path through a regular file.
touch "$work/plain"
expect "a path through a file" 8 "$(run --export-licenses "$(windows_path "$work/plain")\\x")"

# A folder reached through a link: Wine reports a symbolic link as a reparse point only in some
# versions; where it does not, the case is skipped with a message.
mkdir -p "$work/real"
ln -s "$work/real" "$work/linked"
rc=$(run --export-licenses "$(windows_path "$work/linked")\\x")
if [ "$rc" -eq 8 ]; then
  check "a linked folder" 0
elif [ -z "$(ls -A "$work/real")" ] || [ "$rc" -eq 0 ]; then
  echo "skip a linked folder: this Wine reports no reparse point for a symbolic link (exit $rc)"
else
  check "a linked folder" 1 "exit $rc"
fi
finish
