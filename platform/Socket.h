#pragma once
// POSIX sockets behind a few small calls: IPv4 and IPv6 addresses, TCP streams and UDP
// datagrams. Every blocking step takes a wait in milliseconds so that no caller can hang on a
// silent peer; a descriptor is an int (-1 none). Failures answer false or -1 with a line
// through platform::LogError.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::net {

struct SSocketAddress {
    std::uint8_t storage[128] = {};  // sockaddr_storage
    std::uint32_t length = 0;
    int Family() const;
    bool IsV6() const;
    int Port() const;
    void SetPort(int port);
    std::string ToString() const;  // "127.0.0.1" or "::1"
    bool SameHost(const SSocketAddress& other) const;
};

// Numeric addresses and names through the system's lookup; "" is the wildcard of the
// family (IPv4 unless family is AF_INET6). False when nothing resolves.
bool ResolveAddress(const char* host, int port, SSocketAddress& out, bool passive = false);
// Every address a name has (both families), at most max.
std::vector<SSocketAddress> ResolveAll(const char* host, int port, std::size_t max = 8);
// ResolveAll that a cancel flag can end: a numeric address is answered at once; a name is looked
// up on a thread of its own while the caller waits in kConnectSliceMs slices, up to waitMs, and
// gives up (empty) when the flag is set or the wait ran out. The abandoned lookup ends by itself
// and keeps only what it shares with no caller.
std::vector<SSocketAddress> ResolveAllCancellable(const char* host, int port, std::size_t max, int waitMs,
                                                  const std::atomic<bool>* cancel);
// The name lookup of ResolveAllCancellable (the system's when empty); tests put their own in.
using NameResolver = std::function<std::vector<SSocketAddress>(const std::string& host, int port, std::size_t max)>;
void SetNameResolver(NameResolver resolver);
// Lookups of ResolveAllCancellable still running, abandoned ones included.
int NameLookupsRunning();

// A listening TCP socket on the address (port 0: the system picks); -1 on failure.
int TcpListen(const SSocketAddress& address, int backlog = 16);
// Waits up to waitMs for a connection; -1 when none came.
int TcpAccept(int listener, int waitMs, SSocketAddress* peer = nullptr);
// Connects within waitMs; -1 on failure or time-out. With a cancel flag the wait also ends
// (within kConnectSliceMs) once the flag is set, so a host that never answers cannot hold the
// caller for the whole wait.
int TcpConnect(const SSocketAddress& address, int waitMs, const std::atomic<bool>* cancel = nullptr);
constexpr int kConnectSliceMs = 50;
// A UDP socket bound to the address (port 0: the system picks); broadcast allowed on IPv4.
int UdpOpen(const SSocketAddress& address, bool broadcast = false);

// Sends all n bytes, waiting up to waitMs in total for room; false on error or time-out.
bool SendAll(int fd, const void* data, std::size_t n, int waitMs);
// Sends what the socket takes at once: the bytes taken (0 when it is full), -1 an error.
long SendSome(int fd, const void* data, std::size_t n);
// Receives what is there (up to n bytes) within waitMs: > 0 bytes, 0 the peer closed,
// -1 an error, -2 nothing came in time.
long ReceiveSome(int fd, void* data, std::size_t n, int waitMs);
bool SendTo(int fd, const void* data, std::size_t n, const SSocketAddress& to);
// One datagram within waitMs: its length, -2 none in time, -1 an error.
long ReceiveFrom(int fd, void* data, std::size_t n, int waitMs, SSocketAddress* from);
// True when the descriptor has data (or an end) within waitMs.
bool WaitReadable(int fd, int waitMs);

// Waits up to waitMs for any of the sockets; fills the results; the count ready (0 none, -1
// an error).
struct SPollItem {
    int fd = -1;
    bool bWantWrite = false;
    bool bReadable = false;
    bool bWritable = false;
    bool bClosed = false;  // hang-up or error
};
int PollSockets(SPollItem* items, std::size_t n, int waitMs);

// The address the socket is bound to (its port after port 0).
bool LocalAddress(int fd, SSocketAddress& out);
// Ends both directions at once (a thread blocked in a wait on the socket wakes up).
void Shutdown(int fd);
void CloseSocket(int fd);

// The IPv4 broadcast addresses of the machine's interfaces that are up (the limited broadcast
// 255.255.255.255 when none is found), each with the port.
std::vector<SSocketAddress> BroadcastAddresses(int port);

}  // namespace platform::net
