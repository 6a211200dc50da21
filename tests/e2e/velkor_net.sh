#!/usr/bin/env bash
# velkor-server and velkor-records as programs, with independent peers written in Python:
#  1. on 127.0.0.1 and ::1 a player joins (the server prints join and leave) and a peer that
#     sends an oversized frame is cut off while the server goes on;
#  2. velkor-records against a one-shot HTTP server: "1" is accepted (exit 0), "0" refused (2),
#     a reply without a blank line a network error (1).
. "$(dirname "$0")/preamble.sh"
# Checks read a whole file (no grep -q on a pipe).

server=$bin/tools/velkor-server
records=$bin/tools/velkor-records
need_programs "$server" "$records"
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }

e2e_work net
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; [ -n "${VELKOR_E2E_KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work"/server-*.out 2>/dev/null; exit 1; }

cat > "$work/peer.py" <<'PY'
import socket, struct, sys
host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
app = bytes([0x5B,0x3E,0x71,0xA2,0x94,0x0C,0x4D,0x1F,0xB6,0x28,0xE3,0x57,0x0A,0xC9,0x66,0x81])
s = socket.create_connection((host, port), timeout=5)
def frame(kind, body): return struct.pack('<IB', len(body) + 1, kind) + body
def read_frame():
    head = b''
    while len(head) < 5:
        part = s.recv(5 - len(head))
        if not part: return None, None
        head += part
    length, kind = struct.unpack('<IB', head)
    body = b''
    while len(body) < length - 1:
        part = s.recv(length - 1 - len(body))
        if not part: return None, None
        body += part
    return kind, body
s.sendall(frame(1, app))
kind, body = read_frame()
assert kind == 2 and len(body) == 4, (kind, body)
if mode == 'join':
    record = b'e2e'.ljust(32, b'\0') + struct.pack('<iB', 0, 0) + b'\0' * 32 + struct.pack('<iiii', -1, 0, 0, 0x01000077)
    s.sendall(frame(3, struct.pack('<ii', 0x4001, 93) + record))
    while True:
        kind, body = read_frame()
        assert kind is not None, 'closed before the record came'
        if kind == 3 and struct.unpack('<i', body[:4])[0] == 0x4001:
            number, master = struct.unpack('<iB', body[8 + 32:8 + 37])
            print('record', number, master)
            break
else:
    s.sendall(struct.pack('<I', 0x7FFFFFFF))
    while True:
        kind, body = read_frame()
        if kind is None or kind == 5:
            print('cut off')
            break
PY

for address in 127.0.0.1 ::1; do
    # A file of its own per server: the next one's redirection could truncate a shared file only
    # after the wait below has read the previous server's port from it.
    serverout="$work/server-$address.out"
    "$server" --address "$address" --port 0 --seconds 20 > "$serverout" 2>&1 &
    pids+=($!)
    port=""
    for _ in $(seq 1 100); do
        port=$(awk '/^listening/ {print $3}' "$serverout")
        [ -n "$port" ] && break
        sleep 0.05
    done
    [ -n "$port" ] || fail "$address: no listening line"
    python3 "$work/peer.py" "$address" "$port" bad > "$work/bad.out" 2>&1 || fail "$address: bad peer: $(cat "$work/bad.out")"
    grep -c '^cut off$' "$work/bad.out" > /dev/null || fail "$address: oversized frame not cut off"
    python3 "$work/peer.py" "$address" "$port" join > "$work/join.out" 2>&1 || fail "$address: join: $(cat "$work/join.out")"
    grep -c '^record 1 1$' "$work/join.out" > /dev/null || fail "$address: record $(cat "$work/join.out")"
    for _ in $(seq 1 100); do
        grep -c '^leave 1$' "$serverout" > /dev/null && break
        sleep 0.05
    done
    grep -c '^join 1 name "e2e"$' "$serverout" > /dev/null || fail "$address: no join line"
    grep -c '^leave 1$' "$serverout" > /dev/null || fail "$address: no leave line"
    kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null
done

cat > "$work/http.py" <<'PY'
import socket, sys
reply = sys.argv[1].encode().decode('unicode_escape').encode()
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
s.settimeout(10)
c, _ = s.accept(); c.settimeout(5)
data = b''
while b'data=' not in data:
    part = c.recv(4096)
    if not part: break
    data += part
c.sendall(reply); c.close()
PY
check_records() {
    local reply=$1 want_text=$2 want_code=$3
    python3 "$work/http.py" "$reply" > "$work/http.out" &
    local hp=$!
    local port=""
    for _ in $(seq 1 100); do port=$(head -n1 "$work/http.out"); [ -n "$port" ] && break; sleep 0.05; done
    [ -n "$port" ] || fail "no HTTP port"
    (cd "$work" && "$records" --host 127.0.0.1 --port "$port" add-champ 1 Ann 5 > "$work/records.out" 2>&1)
    local code=$?
    wait "$hp"
    [ "$code" = "$want_code" ] || fail "reply '$reply': exit $code, wanted $want_code"
    [ "$(cat "$work/records.out")" = "$want_text" ] || fail "reply '$reply': $(cat "$work/records.out")"
}
check_records 'HTTP/1.0 200 OK\r\n\r\n1' accepted 0
check_records 'HTTP/1.0 200 OK\r\n\r\n0' refused 2
check_records 'HTTP/1.0 200 OK\r\n1' 'network error' 1
echo "velkor_net: ok"
