# Sourced by the walks: `check_texts LOG` fails the walk (through its `fail`) when the game
# asked the text database for a key the sample data lacks (`text "KEY" missing` in LOG), or
# left a caption out because it did not fit its field (`text "LINE" does not fit its field`).
check_texts() {
  local log=$1 missing clipped
  [ -f "$log" ] || return 0
  missing=$(grep -ao 'text "[^"]*" missing' "$log" | sort -u)
  [ -z "$missing" ] || fail "text keys missing from the sample text database: $(echo $missing)"
  clipped=$(grep -ao 'text "[^"]*" does not fit its field ([^)]*)' "$log" | sort -u)
  [ -z "$clipped" ] || fail "texts that do not fit their fields: $(echo $clipped)"
}
