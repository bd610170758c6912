# shellcheck shell=bash
# Sourced by the integration scripts: whether a command's listing holds a line.
#
#   listed REGEX COMMAND [ARG...]    true when COMMAND succeeds and a line of its
#                                    output matches REGEX (grep -E)
#
# The whole listing is read before it is searched. `COMMAND | grep -q REGEX`
# under `set -o pipefail` is not the same: grep leaves at the first match, a
# command still writing (ip writes each route or address on its own) ends with
# SIGPIPE, and the pipeline reports "no such line" for a line that is there.
listed() {
  local regex=$1 out
  shift
  out=$("$@") || return 1
  grep -qE -- "$regex" <<<"$out"
}
