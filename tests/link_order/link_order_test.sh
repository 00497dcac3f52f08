#!/bin/sh
# The committed link order against the program built from it.
#   names: every section it names is one the link holds; an order naming sections the
#          program has not (a function gone, a member renamed) fails, listing just those.
#   trace: every section that a traced start-up runs is in it; an order lacking main's
#          fails, naming it, while another processor's variant of a C library function
#          counts as the variant traced here. Skips (77) where the trace cannot run.
# Usage: link_order_test.sh names|trace LINK_ORDER PROGRAM MAP ORDER
set -eu
check=$1
tool=$2
program=$3
map=$4
order=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run EXPECTED-STATUS ARGUMENTS...: the tool's output in $work/out, its status checked.
run() {
  want=$1
  shift
  status=0
  "$tool" "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" = 77 ] && [ "$want" != 77 ] && { cat "$work/out"; exit 77; }
  [ "$status" = "$want" ] || fail "link_order $* ended with $status, not $want:
$(cat "$work/out")"
}

# listed PREFIX: the lines of the output that start with PREFIX, sorted.
listed() { sed -n "s/^$1//p" "$work/out" | sort; }

case $check in
  names)
    run 0 --check "$map" "$order"
    cat "$work/out"
    stale="*(.text._ZN8dorvalis12NoSuchThingEv)
*libc.a:no-such-member.o(.text)
*main.cpp.o(.text.no_such_function)"
    { sed '/^  }/,$d' "$order"; printf '    %s\n' $stale; sed -n '/^  }/,$p' "$order"; } \
      >"$work/stale.ld"
    run 1 --check "$map" "$work/stale.ld"
    [ "$(listed 'not in the program: ')" = "$(printf '%s\n' $stale | sort)" ] ||
      fail "the stale sections listed are not the two added:
$(cat "$work/out")"
    ;;
  trace)
    run 0 --check-trace "$program" "$map" "$order"
    cat "$work/out"
    main_rule=$(grep -m 1 -o '\*main\.cpp\.o(\.text[^)]*\.main)' "$order") ||
      fail "the order holds no section of main"
    grep -q -e '-evex\.o(' -e '-avx2\.o(' "$order" || fail "the order holds no processor variant"
    grep -v -F "$main_rule" "$order" |
      sed 's/-evex\.o(\.text\.evex)/-sse2.o(.text)/; s/-avx2\.o(\.text\.avx)/-sse2.o(.text)/' \
        >"$work/lacking.ld"
    run 1 --check-trace "$program" "$map" "$work/lacking.ld"
    [ "$(listed 'run but not in the order: ')" = "$main_rule" ] ||
      fail "the sections listed as missing are not main's alone:
$(cat "$work/out")"
    ;;
  *) fail "no check $check" ;;
esac
