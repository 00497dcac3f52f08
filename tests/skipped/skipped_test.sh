#!/bin/sh
# scripts/skipped-tests on a report of ctest's form: a GoogleTest skip gives its message, a
# script's skip its SKIP line, a skip without either says so, and a test that ran is not
# listed.
set -eu
script="$1"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
cat >"$report" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="0" skipped="3">
	<testcase name="Journal.Fields" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] Journal.Fields
/src/tests/e2e/journal_test.cpp:140: Skipped
a mount namespace &amp; journald need root

[  SKIPPED ] Journal.Fields (0 ms)
</system-out>
	</testcase>
	<testcase name="Menu.Ran" status="run">
		<system-out>/src/x.cpp:1: Skipped
not this one
</system-out>
	</testcase>
	<testcase name="package" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>building...
SKIP: the packaging tools are not all there: lintian
</system-out>
	</testcase>
	<testcase name="Quiet.Skip" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/y.cpp:4: Skipped

[  SKIPPED ] Quiet.Skip (0 ms)
</system-out>
	</testcase>
</testsuite>
XML
got=$(python3 "$script" "$report")
want="3 skipped:
  Journal.Fields: a mount namespace & journald need root
  package: SKIP: the packaging tools are not all there: lintian
  Quiet.Skip: (no reason given)"
if [ "$got" != "$want" ]; then
  printf 'FAIL: the list of skipped tests was:\n%s\n' "$got" >&2
  exit 1
fi
echo "the skipped tests are listed with their reasons"
