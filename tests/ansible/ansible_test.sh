#!/bin/sh
# The Ansible example run by a real ansible-playbook (local connection) into a throw-away
# root: the menu and the backup team's drop-in file go in, and the program's check of the
# whole lists the drop-in's items; a fragment that would push a menu past 60 items is
# refused by the playbook's validate step, and the file in place stays as it was.
# Usage: ansible_test.sh BINARY EXAMPLES_DIR
set -eu
binary=$1
examples=$2
if ! command -v ansible-playbook >/dev/null 2>&1; then
  echo "SKIP: ansible-playbook is not installed (Debian's ansible-core; make test installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Ansible keeps its own files under HOME and its temporary folders: all of it in $work.
export HOME="$work/home" ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
mkdir -p "$HOME"
root="$work/root"
menus="$root/etc/dorvalis"
play() {
  ansible-playbook -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 \
    -e "root=$root" -e "dorvalis=$binary" "$@" "$examples/ansible/dorvalis.yml" >"$work/play.txt" 2>&1
}

play || fail "the playbook failed with the example files: $(cat "$work/play.txt")"
cmp -s "$examples/ansible/dorvalis.dat" "$menus/dorvalis.dat" || fail "the menu is not in place"
cmp -s "$examples/ansible/50-backup.dat" "$menus/dorvalis.d/50-backup.dat" ||
  fail "the drop-in file is not in place"
report=$("$binary" --check "$menus/dorvalis.dat") || fail "the whole has errors: $report"
echo "$report" | grep -qxF '  menu 1 "System": 3 items (2 from '"$menus"'/dorvalis.dat, 1 from '"$menus"'/dorvalis.d/50-backup.dat)' ||
  fail "the check does not list the drop-in's item in System: $report"
echo "$report" | grep -qxF '  menu 3 "Backup": 2 items (2 from '"$menus"'/dorvalis.d/50-backup.dat)' ||
  fail "the check does not list the drop-in's own menu: $report"

# 59 more items for System, which holds 2: the 61st would be dropped.
{
  echo "-System"
  i=1
  while [ $i -le 59 ]; do
    printf 'Job %s\nrun-job %s\n' $i $i
    i=$((i + 1))
  done
} >"$work/too-many.dat"
if play -e "drop_in=$work/too-many.dat"; then
  fail "the playbook put in place a drop-in file that pushes System past 60 items"
fi
grep -q 'failed to validate' "$work/play.txt" || fail "not refused by validate: $(cat "$work/play.txt")"
grep -q 'already holds 60 items' "$work/play.txt" ||
  fail "the refusal does not give the check's finding: $(cat "$work/play.txt")"
cmp -s "$examples/ansible/50-backup.dat" "$menus/dorvalis.d/50-backup.dat" ||
  fail "the refused fragment changed the file in place"
[ "$(find "$menus/dorvalis.d" -type f | wc -l)" -eq 1 ] || fail "the refused fragment left a file"
echo "ansible: the good fragment in place, the bad one refused"
