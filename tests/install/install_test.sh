#!/bin/sh
# A staged install holds exactly the program, its print helper, its manual page, the
# example menus with the Ansible example and the rdorvalis links to the program and its
# page, and the machine's menu in the system menu folder, which checks clean; an install
# again keeps a menu file that is there (changed, or in another letter case); the program
# is static and looks for the helper where it is installed; the helper runs; the installed
# program starts on the example menu; the manual page renders without warnings.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
sock="$stage/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Staged under the prefix the build was configured with: the helper's path is compiled in.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root="$stage/root$prefix"
DESTDIR="$stage/root" cmake --install "$build" >/dev/null
got=$(cd "$root" && find . -type f | sort)
want="./bin/dorvalis
./libexec/dorvalis/dorvalis-print
./share/doc/dorvalis/examples/DORVALIS.DAT
./share/doc/dorvalis/examples/KIOSK.DAT
./share/doc/dorvalis/examples/ansible/50-backup.dat
./share/doc/dorvalis/examples/ansible/dorvalis.dat
./share/doc/dorvalis/examples/ansible/dorvalis.yml
./share/man/man1/dorvalis.1"
[ "$got" = "$want" ] || fail "installed files differ:
$got"
got=$(cd "$root" && find . -type l -printf '%p -> %l\n' | sort)
want="./bin/rdorvalis -> dorvalis
./share/man/man1/rdorvalis.1 -> dorvalis.1"
[ "$got" = "$want" ] || fail "installed links differ:
$got"

# The machine's menu, as configured, and the menu files an install again finds there.
system=$(sed -n 's/^DORVALIS_SYSTEM_MENU_FOLDER:STRING=//p' "$build/CMakeCache.txt")
menu="$stage/root$system/dorvalis.dat"
got=$(cd "$stage/root" && find . -path "./${prefix#/}" -prune -o -type f -print)
[ "$got" = ".$system/dorvalis.dat" ] || fail "installed outside the prefix:
$got"
[ "$(stat -c %a "$menu")" = 644 ] || fail "the machine's menu has mode $(stat -c %a "$menu")"
cmp -s "$menu" "$build/generated/dorvalis.dat" || fail "the machine's menu is not the one built"
report=$("$root/bin/dorvalis" --check "$menu" 2>&1) || fail "the machine's menu does not check: $report"
case "$report" in *": 0 errors, 0 warnings") ;; *) fail "the machine's menu checks with findings: $report" ;; esac
echo "# changed here" >>"$menu"
output=$(DESTDIR="$stage/root" cmake --install "$build")
[ "$(tail -n 1 "$menu")" = "# changed here" ] || fail "an install again replaced the changed menu"
case "$output" in *"Keeping: $menu"*) ;; *) fail "an install again did not say it kept $menu" ;; esac
mv "$menu" "${menu%/*}/DORVALIS.DAT"
DESTDIR="$stage/root" cmake --install "$build" >/dev/null
[ ! -e "$menu" ] || fail "an install put dorvalis.dat beside DORVALIS.DAT"

readelf -lW "$root/bin/dorvalis" | grep -q "program interpreter" &&
  fail "the installed program is linked dynamically"
helper="$prefix/libexec/dorvalis/dorvalis-print"
grep -q -a -F "$helper" "$root/bin/dorvalis" ||
  fail "the program does not look for its helper at $helper, where it is installed"
[ -x "$stage/root$helper" ] || fail "the installed helper is not executable"

# The installed helper runs, loads libcups and answers with the cause: no scheduler there.
status=0
answer=$(env -u LPDEST -u PRINTER CUPS_SERVER="$stage/none.sock" CUPS_SERVERROOT="$stage" \
  HOME="$stage" "$stage/root$helper" </dev/null) || status=$?
[ "$status" = 1 ] && [ "$answer" = "no print scheduler: no such file or directory" ] ||
  fail "the helper answered $status: $answer"

warnings=$(groff -man -ww -z "$root/share/man/man1/dorvalis.1" 2>&1)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
warnings=$(man --warnings -l "$root/share/man/man1/dorvalis.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"

# Every option of --help stands in the manual's SYNOPSIS, by its long or its short name.
synopsis=$(LC_ALL=C MANWIDTH=500 man -l "$root/share/man/man1/dorvalis.1" 2>/dev/null |
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
"$root/bin/dorvalis" --help | sed -n 's/^  *\(-[a-z], \)\{0,1\}\(--[a-z-]*\).*/\1\2/p' |
  while read -r names; do
    found=false
    for name in $(echo "$names" | tr ',' ' '); do
      case "$synopsis" in *"[$name]"* | *"$name "* | *" $name"*) found=true ;; esac
    done
    $found || fail "the manual's SYNOPSIS lacks $names"
  done

# The installed program, started from the examples folder, shows the example menu.
tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 \
  -c "$root/share/doc/dorvalis/examples" "$root/bin/dorvalis; sleep 30"
for _ in $(seq 1 500); do
  screen=$(tmux -S "$sock" capture-pane -p 2>/dev/null || true)
  case "$screen" in *"DORVALIS   v1.2"*"Files:"*) exit 0 ;; esac
  sleep 0.02
done
fail "the installed program did not show the example menu:
$screen"
