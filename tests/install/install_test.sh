#!/bin/sh
# A staged install holds exactly the program, its manual page and the example menu; the
# installed program starts on the example menu; the manual page renders without warnings.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
sock="$stage/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /opt/dorvalis >/dev/null
got=$(cd "$stage/root" && find . -type f | sort)
want="./opt/dorvalis/bin/dorvalis
./opt/dorvalis/share/doc/dorvalis/examples/DORVALIS.DAT
./opt/dorvalis/share/man/man1/dorvalis.1"
[ "$got" = "$want" ] || fail "installed files differ:
$got"

warnings=$(groff -man -ww -z "$stage/root/opt/dorvalis/share/man/man1/dorvalis.1" 2>&1)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
warnings=$(man --warnings -l "$stage/root/opt/dorvalis/share/man/man1/dorvalis.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warnings: $warnings"

# The installed program, started from the examples folder, shows the example menu.
tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 \
  -c "$stage/root/opt/dorvalis/share/doc/dorvalis/examples" \
  "$stage/root/opt/dorvalis/bin/dorvalis; sleep 30"
for _ in $(seq 1 500); do
  screen=$(tmux -S "$sock" capture-pane -p 2>/dev/null || true)
  case "$screen" in *"DORVALIS   v1.2"*"Files:"*) exit 0 ;; esac
  sleep 0.02
done
fail "the installed program did not show the example menu:
$screen"
