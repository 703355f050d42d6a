# shellcheck shell=bash
# The story checks of the shell tests: pass <story>, fail <story> [<what was
# seen>], and stories_result, which prints the counts and answers 0 when no
# story failed. Source it from the test.
passed=0
failed=0
pass() {
  echo "ok: $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $1"
  [ -z "${2:-}" ] || printf '%s\n' "$2" | sed 's/^/    /' | tail -30
  failed=$((failed + 1))
}
stories_result() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
