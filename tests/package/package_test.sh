#!/bin/sh
# The Debian package as `make deb` builds it (scripts/build-deb, which fails on any lintian
# error or warning): its file name and fields carry the project version; libcups is only
# recommended; it holds exactly the program and its rdorvalis link, the print helper, the
# manual page, the example menu, the copyright file, the changelog and the lintian
# overrides; the programs are stripped and their symbols are in the -dbgsym package; no
# maintainer script touches /etc/shells; unpacked, the program starts on the example menu
# under both names.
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
trap 'tmux -S "$sock" kill-server 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$src/scripts/build-deb" "$out/dist" >"$out/build-deb.txt" 2>&1 ||
  fail "scripts/build-deb failed: $(cat "$out/build-deb.txt")"
arch=$(dpkg --print-architecture)
deb="$out/dist/dorvalis_${version}_$arch.deb"
dbgsym="$out/dist/dorvalis-dbgsym_${version}_$arch.deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "no dorvalis_${version}_$arch.deb and its -dbgsym:
$(ls "$out/dist")"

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
want="./usr/bin/dorvalis
./usr/bin/rdorvalis -> dorvalis
./usr/libexec/dorvalis/dorvalis-print
./usr/share/doc/dorvalis/changelog.gz
./usr/share/doc/dorvalis/copyright
./usr/share/doc/dorvalis/examples/DORVALIS.DAT
./usr/share/doc/dorvalis/examples/KIOSK.DAT
./usr/share/lintian/overrides/dorvalis
./usr/share/man/man1/dorvalis.1.gz
./usr/share/man/man1/rdorvalis.1.gz -> dorvalis.1.gz"
[ "$got" = "$want" ] || fail "the package's files differ:
$got"

dpkg-deb -e "$deb" "$out/control"
grep -r -l -e add-shell -e /etc/shells "$out/control" &&
  fail "a maintainer script changes /etc/shells"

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
  tmux -S "$sock" -f /dev/null new-session -d -s "$name" -x 80 -y 25 -e LANG=C.UTF-8 \
    -c "$root/usr/share/doc/dorvalis/examples" "$root/usr/bin/$name; sleep 30"
  shown=""
  for _ in $(seq 1 500); do
    screen=$(tmux -S "$sock" capture-pane -p -t "$name" 2>/dev/null || true)
    case "$screen" in *"DORVALIS   v"*"Files:"*"List this folder"*) shown=yes && break ;; esac
    sleep 0.02
  done
  [ -n "$shown" ] || fail "the packaged $name did not show the example menu:
$screen"
done
echo "the package dorvalis_${version}_$arch.deb is as it should be"
