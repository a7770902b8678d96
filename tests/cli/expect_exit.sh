#!/bin/sh
# Runs a command and passes when it exits with the expected status; its output is shown for
# CTest's regular expressions.
expected=$1
shift
"$@"
status=$?
if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    exit 1
fi
exit 0
