# Sourced by the walks: `check_texts LOG` fails the walk (through its `fail`) when the game
# asked the text database for a key the sample data lacks (`text "KEY" missing` in LOG).
check_texts() {
  local log=$1 missing
  [ -f "$log" ] || return 0
  missing=$(grep -ao 'text "[^"]*" missing' "$log" | sort -u)
  [ -z "$missing" ] || fail "text keys missing from the sample text database: $(echo $missing)"
}
