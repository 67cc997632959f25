#!/bin/sh
# handstrom.sh OUT [SOURCE NAME]... — writes a payload entry stream with standard tools only, as
# an independent check of the format: per entry the name in UTF-16LE and a 16-bit zero, the size
# as 64-bit little endian, the bytes; at the end one more 16-bit zero.
set -eu
aus=$1
shift
: > "$aus"
le64() {
  n=$1
  i=0
  while [ "$i" -lt 8 ]; do
    printf "\\$(printf '%03o' $((n % 256)))"
    n=$((n / 256))
    i=$((i + 1))
  done
}
while [ $# -ge 2 ]; do
  printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE >> "$aus"
  printf '\000\000' >> "$aus"
  le64 "$(wc -c < "$1")" >> "$aus"
  cat "$1" >> "$aus"
  shift 2
done
printf '\000\000' >> "$aus"
