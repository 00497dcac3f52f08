#!/bin/sh
# The Debian package as `make deb` builds it (scripts/build-deb, which fails on any lintian
# error or warning): a second build from another clean copy of the tree gives the same
# bytes; its file name and fields carry the project version; libcups is only recommended;
# it holds exactly the program and its rdorvalis link, the print helper, the manual page,
# the example menus, the machine's menu (a conffile), the copyright file, the changelog and
# the lintian overrides; the programs are stripped and their symbols are in the -dbgsym
# package; unpacked, the program starts on the example menu under both names. Installed
# (as root, on a machine without it): both names are in /etc/shells, the machine's menu
# checks clean in the restricted mode and shows for an account with no menu file of its
# own; removed, the names leave /etc/shells and the menu stays until the purge.
# Usage: package_test.sh VERSION OUTDIR
set -eu
version=$1
out=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
if ! missing=$("$src/scripts/setup-deps" --missing build deb 2>&1); then
  echo "SKIP: the packaging tools are not all there (make deb installs them): $missing"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
sock="$out/tmux.sock"
# Panes stay after their program ends, so that a failed start leaves its words to be read.
printf 'set -g remain-on-exit on\n' >"$out/tmux.conf"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$src/scripts/build-deb" "$out/dist" >"$out/build-deb.txt" 2>&1 ||
  fail "scripts/build-deb failed: $(cat "$out/build-deb.txt")"
arch=$(dpkg --print-architecture)
deb="$out/dist/dorvalis_${version}_$arch.deb"
dbgsym="$out/dist/dorvalis-dbgsym_${version}_$arch.deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "no dorvalis_${version}_$arch.deb and its -dbgsym:
$(ls "$out/dist")"

# Built again from a new copy of the tree, one after the other: the same bytes.
"$src/scripts/build-deb" "$out/again" >"$out/build-deb-again.txt" 2>&1 ||
  fail "scripts/build-deb failed the second time: $(cat "$out/build-deb-again.txt")"
for package in "$deb" "$dbgsym"; do
  name=${package##*/}
  cmp -s "$package" "$out/again/$name" && continue
  for build in dist again; do
    mkdir -p "$out/unpacked/$build"
    dpkg-deb -R "$out/$build/$name" "$out/unpacked/$build/$name"
  done
  fail "two builds of one tree differ in $name:
$(cd "$out/unpacked" && diff -rq "dist/$name" "again/$name")"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Recommends)" = libcups2 ] || fail "Recommends: $(field Recommends)"
case "$(field Depends)" in
  *cups*) fail "libcups is a dependency: $(field Depends)" ;;
  "libc6 (>= "*) ;;
  *) fail "Depends not computed from the programs' libraries: $(field Depends)" ;;
esac

got=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  grep -v '/$' | sort)
want="./etc/dorvalis/dorvalis.dat
./usr/bin/dorvalis
./usr/bin/rdorvalis -> dorvalis
./usr/libexec/dorvalis/dorvalis-print
./usr/share/doc/dorvalis/changelog.gz
./usr/share/doc/dorvalis/copyright
./usr/share/doc/dorvalis/examples/DORVALIS.DAT
./usr/share/doc/dorvalis/examples/KIOSK.DAT
./usr/share/doc/dorvalis/examples/ansible/50-backup.dat
./usr/share/doc/dorvalis/examples/ansible/dorvalis.dat
./usr/share/doc/dorvalis/examples/ansible/dorvalis.yml
./usr/share/lintian/overrides/dorvalis
./usr/share/man/man1/dorvalis.1.gz
./usr/share/man/man1/rdorvalis.1.gz -> dorvalis.1.gz"
[ "$got" = "$want" ] || fail "the package's files differ:
$got"

dpkg-deb -e "$deb" "$out/control"
[ "$(cat "$out/control/conffiles")" = /etc/dorvalis/dorvalis.dat ] ||
  fail "the conffiles are not the machine's menu alone: $(cat "$out/control/conffiles")"

root="$out/root"
dpkg -x "$deb" "$root"
dpkg -x "$dbgsym" "$out/dbgsym"
for program in usr/bin/dorvalis usr/libexec/dorvalis/dorvalis-print; do
  readelf -SW "$root/$program" | grep -q ' \.symtab ' && fail "$program is not stripped"
  id=$(readelf -n "$root/$program" | sed -n 's/^ *Build ID: //p')
  rest=${id#??}
  [ -n "$id" ] && [ -f "$out/dbgsym/usr/lib/debug/.build-id/${id%"$rest"}/$rest.debug" ] ||
    fail "no debug symbols for $program (build id '$id') in the -dbgsym package"
done

title=$(gzip -dc "$root/usr/share/man/man1/dorvalis.1.gz" | head -n 1)
case "$title" in
  ".TH DORVALIS 1 "*" \"Dorvalis $version\" "*) ;;
  *) fail "the manual page is not of version $version: $title" ;;
esac

if grep -q -a -F -e --version "$root/usr/bin/dorvalis"; then
  answer=$(timeout 10 "$root/usr/bin/dorvalis" --version </dev/null) ||
    fail "dorvalis --version failed"
  [ "$answer" = "dorvalis $version" ] || fail "dorvalis --version says: $answer"
else
  echo "SKIP (this check only): the program has no --version option yet"
fi

# Both names start on the example menu, from the folder where the package puts it.
for name in dorvalis rdorvalis; do
  tmux -S "$sock" -f "$out/tmux.conf" new-session -d -s "$name" -x 80 -y 25 -e LANG=C.UTF-8 \
    -c "$root/usr/share/doc/dorvalis/examples" "$root/usr/bin/$name"
  shown=""
  for _ in $(seq 1 500); do
    screen=$(tmux -S "$sock" capture-pane -p -t "$name" 2>/dev/null || true)
    case "$screen" in *"DORVALIS   v"*"Files:"*"List this folder"*) shown=yes && break ;; esac
    sleep 0.02
  done
  [ -n "$shown" ] || fail "the packaged $name did not show the example menu:
$screen"
done
# Installed on this machine: only as root, one such test at a time, and only where the
# package is not installed already and nothing of it is there (it is purged at the end).
shells_listed() { grep -c -x -e /usr/bin/dorvalis -e /usr/bin/rdorvalis /etc/shells || true; }
install_part() {
  dpkg-query -W -f '${Status}' dorvalis 2>/dev/null | grep -q -v 'not-installed' &&
    { echo "the package is installed on this machine"; return; }
  [ -e /etc/dorvalis ] && { echo "/etc/dorvalis is there"; return; }
  [ "$(shells_listed)" = 0 ] || { echo "/etc/shells lists dorvalis already"; return; }
  ls / | grep -q -i -x dorvalis.dat && { echo "/ holds a menu file"; return; }
  echo yes
}
if [ "$(id -u)" != 0 ]; then
  why_not="not root"
else
  mkdir -p /run/lock  # not there in a system just made by debootstrap
  exec 9>/run/lock/dorvalis-package-test.lock
  if flock -w 900 9; then why_not=$(install_part); else why_not="another package test holds the lock"; fi
fi
if [ "$why_not" != yes ]; then
  echo "SKIP (the installed package only): $why_not"
  echo "the package dorvalis_${version}_$arch.deb is as it should be"
  exit 0
fi
account=dorvalis-p$$
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" \
    >>"$out/apt.txt" 2>&1 || fail "apt-get $*: $(tail -n 20 "$out/apt.txt")"
}
# The account goes once its processes have ended with the terminal.
trap 'tmux -S "$sock" kill-server 2>/dev/null || true
  for _ in $(seq 1 100); do
    getent passwd "$account" >/dev/null && ! userdel "$account" 2>/dev/null || break
    sleep 0.05
  done
  dpkg-query -W dorvalis >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive \
    apt-get -y -q -o DPkg::Lock::Timeout=300 purge dorvalis >/dev/null 2>&1 || true' EXIT
apt_get install --no-install-recommends "$deb"
[ "$(shells_listed)" = 2 ] || fail "installed, /etc/shells lists $(shells_listed) of the two names:
$(cat /etc/shells)"
report=$(/usr/bin/rdorvalis --check /etc/dorvalis/dorvalis.dat 2>&1) ||
  fail "the machine's menu does not check in the restricted mode: $report"
case "$report" in *": 0 errors, 0 warnings") ;; *) fail "the machine's menu checks with: $report" ;; esac

# An account with no menu file of its own, in a folder without one, sees the machine's menu.
useradd --system --no-create-home --user-group --shell /usr/sbin/nologin "$account"
tmux -S "$sock" -f "$out/tmux.conf" new-session -d -s installed -x 80 -y 25 -c / \
  "runuser -u $account -- env -i HOME=/nonexistent LANG=C.UTF-8 TERM=screen \
   PATH=/usr/bin:/bin /usr/bin/dorvalis"
shown=""
for _ in $(seq 1 500); do
  screen=$(tmux -S "$sock" capture-pane -p -t installed 2>/dev/null || true)
  case "$screen" in *"Information:"*"Date and time"*) shown=yes && break ;; esac
  sleep 0.02
done
[ -n "$shown" ] || fail "the installed dorvalis did not show the menu of /etc/dorvalis:
$screen"

apt_get remove dorvalis
[ "$(shells_listed)" = 0 ] || fail "removed, /etc/shells still lists dorvalis:
$(cat /etc/shells)"
[ -f /etc/dorvalis/dorvalis.dat ] || fail "the remove took the machine's menu, a conffile"
apt_get purge dorvalis
[ ! -e /etc/dorvalis/dorvalis.dat ] || fail "the purge left /etc/dorvalis/dorvalis.dat"
echo "the package dorvalis_${version}_$arch.deb is as it should be, installed and removed"
