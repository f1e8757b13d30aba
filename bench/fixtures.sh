# What the listing benchmarks share; sourced, not run.

# listing N FILE: N entries of an entry line and a continuation line each.
listing() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      printf "FILE%06d.ZIP Description line one of file number %d\r\n", i, i
      printf "                                  and a second line of it\r\n"
    }
  }' >"$2"
}
