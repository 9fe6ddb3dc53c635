# The scratch directory a run-demo.sh script works in; sourced by the scripts.

# check_scratch DIR: stops the script when DIR lies inside a git checkout of the sources
# and is not git-ignored (build/, where ./demo.sh runs them, is): files a demo leaves there
# would be taken for part of the sources.
check_scratch() {
  local dir top
  dir=$(cd "$1" && pwd -P) || exit 2
  top=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel 2>/dev/null) || return 0
  top=$(cd "$top" && pwd -P)
  case "$dir/" in
    "$top"/*) ;;
    *) return 0 ;;
  esac
  if ! git -C "$top" check-ignore -q "$dir"; then
    echo "$1 lies inside the source tree $top: give a scratch directory outside it, or under build/" >&2
    exit 2
  fi
}
