// velkor-server [--address A] [--port N] [--seconds T]: the race server, on 127.0.0.1 unless
// --address names another address (0.0.0.0 or :: for every one). Prints
// "listening A PORT", then "join ID name "N"", "state S" and "leave ID" as they happen; ends
// after T seconds when given (else on SIGINT or SIGTERM).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "tools/lib/RaceServer.h"

namespace {

std::atomic<bool> g_bQuit{false};

void OnSignal(int) { g_bQuit = true; }

int Usage() {
    std::fprintf(stderr, "usage: velkor-server [--address A] [--port N] [--seconds T]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";  // this machine only, unless --address says otherwise
    long port = 2609;
    double seconds = -1.0;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        // An empty value is a mistake, not "any address" or port 0.
        if (more && !argv[i + 1][0]) return Usage();
        if (!std::strcmp(argv[i], "--address") && more) address = argv[++i];
        else if (!std::strcmp(argv[i], "--port") && more) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end || port < 0 || port > 65535) return Usage();
        } else if (!std::strcmp(argv[i], "--seconds") && more) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end || !(seconds >= 0.0)) return Usage();
        } else {
            return Usage();
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    CRaceServer server;
    server.SetOutput([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!server.Start(address.c_str(), static_cast<int>(port))) {
        std::fprintf(stderr, "velkor-server: can`t listen on %s port %ld\n", address.c_str(), port);
        return 1;
    }
    std::printf("listening %s %d\n", server.GetAddress().c_str(), server.GetPort());
    std::fflush(stdout);
    // The run length is wall time: the server is a real process, not a simulation.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds < 0.0 ? 1e9 : seconds);
    while (!g_bQuit && std::chrono::steady_clock::now() < end) server.RunOnce(20);
    server.Stop();
    return 0;
}
