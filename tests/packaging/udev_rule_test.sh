#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# udev_rule_test.sh RULES: the live view's udev rule in udev's own syntax (udev skips a rule it
# cannot read, and with it the user's access), matching the instrument's IDs on the USB
# device and on its tty.
set -u
rules=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# KEY, KEY{attribute}, then an operator and a double-quoted value; items separated by ", ".
item='[A-Z_]+(\{[A-Za-z_]+\})?(==|!=|=|\+=|-=|:=)"[^"]*"'
rule_lines=$(grep -v -E '^[[:space:]]*(#|$)' "$rules")
while IFS= read -r line; do
    [[ "$line" =~ ^$item(,\ $item)*$ ]] || fail "not udev syntax: $line"
done <<<"$rule_lines"

ids='ATTRS{idVendor}=="5345", ATTRS{idProduct}=="1234"'
expect_rule() { # subsystem, the items after the IDs
    grep -qxF "SUBSYSTEM==\"$1\", $ids, $2" <<<"$rule_lines" || fail "no $1 rule with $2"
}
expect_rule usb 'TAG+="uaccess", ENV{ID_MM_DEVICE_IGNORE}="1"'
expect_rule tty 'ENV{ID_MM_DEVICE_IGNORE}="1"'
[ "$(wc -l <<<"$rule_lines")" -eq 2 ] || fail "other rules: $rule_lines"

echo "$failures failures"
[ "$failures" -eq 0 ]
