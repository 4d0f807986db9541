#!/bin/sh
# Checks of what an engine library holds, run by CTest (runtime/CMakeLists.txt):
#   library_symbols.sh exports <library> <list> <build>
#       the symbols the library exports (demangled) are exactly the list's lines for that build
#       (a line "[<build>] symbol" is that build's alone, a line without a tag is in both);
#   library_symbols.sh absent <library> <objects> <own objects>
#       the library holds none of the symbols the objects define for others to call (their global,
#       non-weak definitions: inline and template code, which any source may instantiate, is left out)
#       but those its own objects define too (the stand-ins that answer the same calls); each list of
#       objects is one argument, separated by ";".
set -eu
nm=${NM:-nm}
mode=$1
library=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
exports)
  list=$1
  build=$2
  "$nm" -DC --defined-only "$library" | sed 's/^[0-9a-f]* [A-Za-z] //' | sort -u > "$work/exported"
  sed -n -e '/^#/d' -e '/^$/d' -e "s/^\[$build\] //" -e '/^\[/d' -e p "$list" | sort -u > "$work/listed"
  if ! cmp -s "$work/exported" "$work/listed"; then
    echo "$library: its exports differ from $list (build $build)"
    comm -23 "$work/exported" "$work/listed" | sed 's/^/  exported, not listed: /'
    comm -13 "$work/exported" "$work/listed" | sed 's/^/  listed, not exported: /'
    exit 1
  fi
  echo "$library exports the $(wc -l < "$work/listed") symbols $list lists for $build"
  ;;
absent)
  globals() {
    old_ifs=$IFS
    IFS=';'
    # shellcheck disable=SC2086
    set -- $1
    IFS=$old_ifs
    "$nm" --defined-only --format=posix "$@" | awk 'NF >= 2 && $2 ~ /^[TDBR]$/ { print $1 }' | sort -u
  }
  globals "$1" > "$work/theirs"
  globals "$2" > "$work/own"
  comm -23 "$work/theirs" "$work/own" > "$work/foreign"
  "$nm" --defined-only --format=posix "$library" | awk '{ print $1 }' | sort -u > "$work/held"
  comm -12 "$work/foreign" "$work/held" > "$work/both"
  if [ -s "$work/both" ]; then
    echo "$library holds $(wc -l < "$work/both") of the $(wc -l < "$work/foreign") symbols the objects define, as:"
    head -n 20 "$work/both" | c++filt | sed 's/^/  /'
    exit 1
  fi
  echo "$library holds none of the $(wc -l < "$work/foreign") symbols the objects define"
  ;;
*)
  echo "usage: library_symbols.sh exports <library> <list> <build> | absent <library> <objects> <own objects>" >&2
  exit 2
  ;;
esac
