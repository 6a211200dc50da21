# Sourced by run.sh and test.sh: starts a private Xvfb when there is no display.
# Sets DISPLAY and XVFB_PID; the caller kills XVFB_PID on exit.
# The server picks its own free display number (-displayfd) and writes it once it takes clients.
# Picking one here by the socket files raced with another start at the same time: the loser's
# server quit, and it went on with the winner's display, which was gone once the winner ended.
start_xvfb() {
  local out n
  out=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out" >/dev/null 2>&1 &
  XVFB_PID=$!
  # Up to a minute: a loaded machine starts the server slowly.
  for _ in $(seq 1 600); do
    # The number is whole once its line has ended.
    n=$(cat "$out"; echo .)
    if [[ $n =~ ^([0-9]+)$'\n'\.$ ]]; then
      rm -f "$out"
      export DISPLAY=":${BASH_REMATCH[1]}"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$XVFB_PID" 2>/dev/null || true
  rm -f "$out"
  echo "Could not start Xvfb" >&2
  return 1
}
