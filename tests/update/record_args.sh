#!/bin/sh
# Stands in for an installer's launcher in the update tests: writes its arguments after the
# first two, one a line, into the file named by the first, and exits with the second.
out="$1"
code="$2"
shift 2
: >"$out"
for a in "$@"; do
  printf '%s\n' "$a" >>"$out"
done
exit "$code"
