// The race server's relay on loopback.
//
// BM_ServerRelay: velkor-server's CRaceServer with 8 registered players; each tick every player
// sends a 2 KB object data message and the tick's time is until every player has the 7 others'
// messages (ticks paced at 60 per second, the pacing not timed). BM_PlainRelay is the baseline:
// the same 8 sockets and the same bytes through a bare poll loop that forwards each read to the
// 7 other connections, with no frames, checks or queues. The ratio of the two is what the
// server's framing, checking and queueing add to a tick's latency.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "game/NetMessages.h"
#include "game/XqNetClient2.h"
#include "platform/Socket.h"
#include "tools/lib/RaceServer.h"

using namespace platform::net;

namespace {

// A tick is complete when each player has received from the kPlayers - 1 = 7 others, so the
// message counts and the byte target below follow from these two constants.
constexpr int kPlayers = 8;
constexpr int kPayload = 2048;
using Clock = std::chrono::steady_clock;

// Port 0 lets the system pick a free port at bind time, so the callers ask for the bound port
// afterwards.
SSocketAddress Loopback(int port) {
    SSocketAddress a;
    ResolveAddress("127.0.0.1", port, a);
    return a;
}

// Waits out the rest of the 1/60 s tick (not timed).
void Pace(Clock::time_point& next) {
    // The deadline moves on from the last deadline and not from now, so the time a tick takes does
    // not stretch the period.
    next += std::chrono::microseconds(16667);
    while (Clock::now() < next) WaitReadable(-1, 1);
    // A tick up to 50 ms late is made up by running the next ones without a pause. Beyond that the
    // schedule restarts from now: at 80 ms behind, the next four deadlines would already have
    // passed and their ticks would run back to back.
    if (Clock::now() > next + std::chrono::milliseconds(50)) next = Clock::now();
}

void BM_ServerRelay(benchmark::State& state) {
    CRaceServer server;
    if (!server.Start("127.0.0.1", 0)) {
        state.SkipWithError("can`t listen");
        return;
    }
    // Written by this thread and read by the server loop. The loop uses the server by reference,
    // so it has to be joined before this function returns.
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) server.RunOnce(1);
    });
    std::vector<int> fds;
    std::vector<CNetFrameReader> readers(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        const int fd = TcpConnect(Loopback(server.GetPort()), 5000);
        std::vector<std::uint8_t> out;
        AppendNetFrame(out, kFrameConnect, CXqNetClient2::kApplicationId, 16);
        SNetPlayerDataMsg player{{MSG_PLAYER_DATA, 93}, MakeNetPlayerData("P")};
        player.data.iState = 0;
        AppendNetFrame(out, kFrameGame, &player, sizeof(player));
        SendAll(fd, out.data(), out.size(), 5000);
        fds.push_back(fd);
    }
    std::vector<std::uint8_t> message(16 + kPayload, 0x5A);
    // The second header field is the length of the whole message, head included: 16 + 2048 = 2064
    // bytes.
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 16 + kPayload}, 0, kPayload};
    std::memcpy(message.data(), &head, 16);
    std::vector<std::uint8_t> frame;
    AppendNetFrame(frame, kFrameGame, message.data(), message.size());
    std::vector<std::uint8_t> chunk(1 << 16), body;
    // Registration answers and list pushes are read before the first tick.
    for (int i = 0; i < kPlayers; ++i) {
        // Each socket is read until a receive brings nothing. The bytes go through the readers
        // that the ticks use later, so a frame cut in two by a read is still put together.
        for (long n; (n = ReceiveSome(fds[i], chunk.data(), chunk.size(), 50)) > 0;) {
            readers[i].Feed(chunk.data(), static_cast<std::size_t>(n));
            std::uint8_t kind;
            while (readers[i].Next(kind, body)) {
            }
        }
    }
    auto next = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int fd : fds) SendAll(fd, frame.data(), frame.size(), 5000);
        std::vector<int> got(kPlayers, 0);
        int done = 0;
        std::vector<SPollItem> items(kPlayers);
        // The guard ends a tick whose messages never all arrive, after 100,000 polls. A player
        // with its 7 messages is polled as -1, so its socket no longer wakes the loop.
        for (int guard = 0; done < kPlayers && guard < 100000; ++guard) {
            for (int i = 0; i < kPlayers; ++i) items[i].fd = got[i] >= kPlayers - 1 ? -1 : fds[i];
            PollSockets(items.data(), items.size(), 1);
            for (int i = 0; i < kPlayers; ++i) {
                if (got[i] >= kPlayers - 1 || !items[i].bReadable) continue;
                const long n = ReceiveSome(fds[i], chunk.data(), chunk.size(), 0);
                if (n <= 0) continue;
                readers[i].Feed(chunk.data(), static_cast<std::size_t>(n));
                std::uint8_t kind;
                // One read can hold several frames or only a part of one, so messages are counted
                // as the reader completes them. The size check keeps server messages of other
                // lengths out of the count.
                while (readers[i].Next(kind, body))
                    if (kind == kFrameGame && body.size() == message.size()) ++got[i];
                // Reached with a full count once per player and tick, because the check above
                // skips a complete player from then on.
                if (got[i] >= kPlayers - 1) ++done;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Pace(next);
    }
    // The server thread ends before the sockets close, so it does not spend its last rounds on
    // disconnects, and the counter below is read with no other thread running.
    stop = true;
    loop.join();
    for (int fd : fds) CloseSocket(fd);
    state.counters["dropped"] = static_cast<double>(server.GetDroppedRelays());
}

void BM_PlainRelay(benchmark::State& state) {
    const int listener = TcpListen(Loopback(0));
    SSocketAddress bound;
    LocalAddress(listener, bound);
    std::vector<int> fds, peers;
    // Each connection is accepted before the next is made, so fds[i] and peers[i] are the two ends
    // of the same one. The connect can finish first because the system completes it from the
    // listen queue.
    for (int i = 0; i < kPlayers; ++i) {
        fds.push_back(TcpConnect(Loopback(bound.Port()), 5000));
        peers.push_back(TcpAccept(listener, 5000));
    }
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        std::vector<SPollItem> items(kPlayers);
        std::vector<std::uint8_t> buffer(1 << 16);
        while (!stop) {
            for (int i = 0; i < kPlayers; ++i) items[i].fd = peers[i];
            PollSockets(items.data(), items.size(), 1);
            for (int i = 0; i < kPlayers; ++i) {
                if (!items[i].bReadable) continue;
                const long n = ReceiveSome(peers[i], buffer.data(), buffer.size(), 0);
                if (n <= 0) continue;
                // A read is passed on as it came, whether it holds part of a message or more than
                // one, so message borders are lost and the receivers can only count bytes.
                for (int j = 0; j < kPlayers; ++j)
                    if (j != i) SendAll(peers[j], buffer.data(), static_cast<std::size_t>(n), 5000);
            }
        }
    });
    std::vector<std::uint8_t> message(16 + kPayload, 0x5A), chunk(1 << 16);
    // 7 x 2064 = 14,448 bytes per player and tick. The relay adds nothing to the stream, so a
    // completed tick leaves no bytes over for the next.
    const std::size_t want = static_cast<std::size_t>(kPlayers - 1) * message.size();
    auto next = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int fd : fds) SendAll(fd, message.data(), message.size(), 5000);
        std::vector<std::size_t> got(kPlayers, 0);
        int done = 0;
        std::vector<SPollItem> items(kPlayers);
        for (int guard = 0; done < kPlayers && guard < 100000; ++guard) {
            for (int i = 0; i < kPlayers; ++i) items[i].fd = got[i] >= want ? -1 : fds[i];
            PollSockets(items.data(), items.size(), 1);
            for (int i = 0; i < kPlayers; ++i) {
                if (got[i] >= want || !items[i].bReadable) continue;
                const long n = ReceiveSome(fds[i], chunk.data(), chunk.size(), 0);
                if (n <= 0) continue;
                got[i] += static_cast<std::size_t>(n);
                if (got[i] >= want) ++done;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Pace(next);
    }
    // The relay thread has to end before the descriptors it polls are closed.
    stop = true;
    loop.join();
    for (int fd : fds) CloseSocket(fd);
    for (int fd : peers) CloseSocket(fd);
    CloseSocket(listener);
}

}  // namespace

// Manual time leaves the pacing out of the result. The fixed 600 iterations take about 10 s at 60
// per second; a count chosen by the library from the short measured times could run far longer.
BENCHMARK(BM_ServerRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_PlainRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);
