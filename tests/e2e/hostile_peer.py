#!/usr/bin/env python3
"""Hostile peers against a velkor-server and the two velkor-race --net runners racing through it
(tests/e2e/velkor_net_hostile.sh). Loopback only; every loop is bounded in count and time.

usage: hostile_peer.py HOST PORT SERVER_OUTPUT_FILE

1. keep-alive squatters (past the address's cap; the rest refused) and an unregistered chatter (chat and object data without a record);
2. "Boss", the first to register (so the master), with a name that would forge output lines:
   a refused game state, a flood of empty object data while the others wait for the race,
   then it leaves once both runners have joined (the lobby must go on with a new master);
3. "Ann" again once the race plays: a duplicate name, then object data in the game's own
   language that is not its to send: deletes, take-overs and states of the others' objects,
   laps and counts out of range, add-mech and race records from a player who is no master, and
   a chat flood.
Prints "hostile: done" at the end; exit 1 when the server could not be reached.
"""
import socket
import struct
import sys
import time

APP_ID = bytes([0x5B, 0x3E, 0x71, 0xA2, 0x94, 0x0C, 0x4D, 0x1F, 0xB6, 0x28, 0xE3, 0x57, 0x0A, 0xC9, 0x66, 0x81])
VERSION = 0x01000077
CONNECT, ACCEPT, GAME, GONE, END, ALIVE = 1, 2, 3, 4, 5, 6
MSG_OBJECT_DATA, MSG_PLAYER_DATA, MSG_GAME_DATA, MSG_CHAT = 0x3000, 0x4001, 0x4002, 0x400A


def frame(kind, body=b""):
    return struct.pack("<IB", len(body) + 1, kind) + body


def player_record(name, state=0):
    raw = name.encode("latin-1")[:31]
    return (raw.ljust(32, b"\0") + struct.pack("<iB", 0, 0) + b"\0" * 32 + struct.pack("<iiii", -1, 0, state, VERSION))


def message(msg_id, body):
    return frame(GAME, struct.pack("<ii", msg_id, 8 + len(body)) + body)


def object_data(records, time_value=1.0):
    payload = struct.pack("<if", 1, time_value) + b"".join(records)
    return message(MSG_OBJECT_DATA, struct.pack("<ii", 0, len(payload)) + payload)


def record(channel, kind, net_id, body=b""):
    return struct.pack("<iiIii", channel, kind, net_id & 0xFFFFFFFF, 0, len(body)) + body


def state_body(lap, segment=0):
    # placement (position, identity rotation), no body block, controls, distance, offset, segment, lap
    return (struct.pack("<7f", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0) + b"\0" + struct.pack("<6f", 1, 0, 0, 0, 0.5, 0)
            + struct.pack("<ii", segment, lap))


class Peer:
    def __init__(self, host, port, register=None):
        self.sock = socket.create_connection((host, port), timeout=5)
        self.sock.sendall(frame(CONNECT, APP_ID))
        self.number = 0
        if register is not None:
            self.send(message(MSG_PLAYER_DATA, player_record(register)))

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def drain(self):
        """Reads what waits without blocking; False once the server closed the connection."""
        self.sock.setblocking(False)
        try:
            for _ in range(1000):
                chunk = self.sock.recv(65536)
                if not chunk:
                    return False
        except BlockingIOError:
            return True
        except OSError:
            return False
        finally:
            self.sock.setblocking(True)
        return True

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def wait_lines(path, wanted, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        with open(path, encoding="latin-1") as f:
            text = f.read()
        if all(w in text for w in wanted):
            return True
        time.sleep(0.1)
    return False


def main():
    host, port, server_out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    try:
        squatters = [Peer(host, port) for _ in range(8)]
    except OSError as e:
        print("hostile: no server:", e)
        return 1
    for s in squatters:
        s.send(frame(ALIVE))
    # Squatters that came in the same instant as a player are not told from it; once they have
    # waited out their grace, each newcomer pushes the oldest out.
    time.sleep(1.5)
    chatter = Peer(host, port)
    chat = struct.pack("<ii", MSG_CHAT, 296) + b"Ann".ljust(32, b"\0") + b"forged line".ljust(256, b"\0")
    chatter.send(frame(GAME, chat))
    chatter.send(object_data([record(0, 2, 0x02000002)]))

    boss = Peer(host, port, register='Boss"\nleave 2\nstate 5')
    game = struct.pack("<ii", 0, 99) + b"\0" * 36 + struct.pack("<4i", 1, 1, 1, 0)
    boss.send(message(MSG_GAME_DATA, game))
    # Both runners in the lobby: an empty flood for the race they wait for, then the master goes.
    if not wait_lines(server_out, ['join 2 name "', 'join 3 name "'], 60):
        print("hostile: the runners did not join")
    empty = message(MSG_OBJECT_DATA, struct.pack("<ii", 0, 0))
    deadline = time.monotonic() + 5
    for i in range(20000):
        if time.monotonic() > deadline or not boss.send(empty):
            break
        if i % 500 == 0:
            boss.drain()
            for s in squatters:
                s.send(frame(ALIVE))
    boss.send(frame(END))
    boss.close()

    # The race plays: a second "Ann" joins and speaks for the others' objects.
    if not wait_lines(server_out, ["state 5"], 90):
        print("hostile: the race did not start")
    evil = Peer(host, port, register="Ann")
    evil.drain()
    records = []
    for player in range(1, 9):
        prefix = player << 24
        for n in range(1, 12):
            net_id = prefix + n
            records.append(record(0, 2, net_id))                                      # delete
            records.append(record(0, 3, net_id, struct.pack("<ii", n, n)))            # take-over
            records.append(record(0, 4, net_id))                                      # release
            records.append(record(0, 5, net_id, state_body(0x10000001)))              # a lap no race has
            records.append(record(0, 5, net_id, state_body(1, 0x7FFFFFFF)))           # a segment off the road
            records.append(record(0, 7, net_id, struct.pack("<ii", 4, 0x7FFFFFFF)))   # a gun slot out of range
    mech = b"cfg".ljust(36, b"\0") + b"Intruder".ljust(36, b"\0") + struct.pack("<iii", 0, 0, 0x09000001)
    extra = [record(2, 1, 0x09000001, mech), record(2, 2, 0, struct.pack("<ii", 0x10000001, 0)),
             record(0, 1, 0x09000002, b"\0" * 128)]
    # Chat by the hundred with each message: relayed only as far as each reader keeps up.
    chat_burst = frame(GAME, struct.pack("<ii", MSG_CHAT, 296) + b"Bob".ljust(32, b"\0") +
                       b"spam".ljust(256, b"\0")) * 100
    deadline = time.monotonic() + 10
    sent = 0
    for i in range(400):
        if time.monotonic() > deadline:
            break
        chunk = records[(i * 40) % len(records):(i * 40) % len(records) + 40]
        if not evil.send(object_data(chunk + extra, 1.0 + i)) or not evil.send(chat_burst):
            break
        sent += 1
        evil.drain()
        time.sleep(0.02)
    print("hostile: %d hostile object messages sent" % sent)
    evil.close()
    chatter.close()
    for s in squatters:
        s.close()
    print("hostile: done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
