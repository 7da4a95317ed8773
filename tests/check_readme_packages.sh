#!/usr/bin/env bash
# The README's package list names exactly the Debian packages dev/common.sh installs.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
installed=$(bash -c 'source "$1/dev/common.sh"; printf "%s\n" "${CORE_PACKAGES[@]}"' _ "$root" | sort -u)
# The list: from "Debian packages (" to the first ";" or ")", over several lines.
listed=$(tr '\n' ' ' <"$root/README.md" | sed -n 's/.*installs the missing Debian packages (\([^;)]*\).*/\1/p' |
  tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' | sort -u)
if [ -z "$listed" ]; then
  echo "no package list found in README.md (\"installs the missing Debian packages (...\")"
  exit 1
fi
missing=$(comm -23 <(printf '%s\n' "$installed") <(printf '%s\n' "$listed"))
extra=$(comm -13 <(printf '%s\n' "$installed") <(printf '%s\n' "$listed"))
[ -z "$missing" ] || echo "installed by dev/common.sh but not in the README: $(echo $missing)"
[ -z "$extra" ] || echo "in the README but not installed by dev/common.sh: $(echo $extra)"
[ -z "$missing$extra" ] || exit 1
echo "the README names the $(printf '%s\n' "$installed" | wc -l) packages dev/common.sh installs"
