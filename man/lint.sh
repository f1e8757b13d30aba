#!/bin/sh
# Renders each manual page as man(1) and lintian do and fails on any
# warning from the formatter.
# Usage: lint.sh PAGE...
status=0
for page in "$@"; do
  for device in ps utf8; do
    warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "$page (-T$device):"; echo "$warnings"; status=1
    fi
  done
done
exit $status
