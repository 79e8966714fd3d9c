#!/usr/bin/env bash
# The floors as the #include lines show them: a file of core/ includes
# nothing outside core/ and platform/, and no file outside shell/ includes
# shell/ (the top floor reaches down; the floors below reach it only through
# the hooks it installs).
#
#   tests/check_includes.sh [TREE]      (the source tree, by default the one
#                                        this script is in)
#
# The program's sources are read: every .cpp and .h below TREE except the
# tests and the build directories.  Prints each line that breaks a rule and
# exits 1 when there is one.
set -euo pipefail
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$tree"

sources=$(find . \( -path ./tests -o -path './build*' -o -path ./.git \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
if ! printf '%s\n' "$sources" | grep -q '^core/'; then
  echo "check_includes: no core/ sources under $tree" >&2
  exit 2
fi

# Each quoted include as "file target", then the two rules.
printf '%s\n' "$sources" | xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  sed 's/^\([^:]*\):[^"]*"\([^"]*\)".*/\1 \2/' |
  awk '
    $1 ~ /^core\// && $2 !~ /^(core|platform)\// {
      print $1 ": the foundation includes " $2 " (only core/ and platform/ may be included)"; broken = 1
    }
    $1 !~ /^shell\// && $2 ~ /^shell\// {
      print $1 ": includes the top floor'"'"'s " $2; broken = 1
    }
    END { exit broken }'
