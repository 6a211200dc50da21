/*
 * Wraps non-blocking POSIX sockets in calls that do their waiting in poll. Addresses travel as
 * SSocketAddress, filled by a lookup or by the kernel, and go to bind, connect and sendto together
 * with their length. SendAll and the receive calls try the system call first and poll only when it
 * would block. A cancellable name lookup runs on its own thread and shares a reference-counted
 * SLookup with the caller, who may leave early. The replaceable resolver is guarded by
 * g_resolverLock, and an atomic counter follows the running lookups.
 */
#include "platform/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <chrono>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/PlatformLog.h"
#include "platform/WinThread.h"

namespace platform::net {
namespace {

sockaddr* Raw(SSocketAddress& a) { return reinterpret_cast<sockaddr*>(a.storage); }
const sockaddr* Raw(const SSocketAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage); }

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int NewSocket(int family, int type) {
    // Close-on-exec is set in the same call that creates the descriptor, so a child process
    // started by another thread at that moment cannot inherit it.
    int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        platform::LogError("net: can`t create a socket (%s)", std::strerror(errno));
        return -1;
    }
    SetNonBlocking(fd);
    return fd;
}

// poll on one descriptor, retried on signals; > 0 ready, 0 time-out, < 0 error.
int PollOne(int fd, short events, int waitMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        // poll takes a negative time-out as "wait for ever"; it becomes 0 here, a plain check
        // without waiting.
        int r = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

}  // namespace

// A zero length marks an empty address. It has no family, so Port answers 0, SetPort changes
// nothing and ToString gives "unknown".
int SSocketAddress::Family() const { return length ? Raw(*this)->sa_family : AF_UNSPEC; }
bool SSocketAddress::IsV6() const { return Family() == AF_INET6; }

int SSocketAddress::Port() const {
    if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(storage)->sin_port);
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage)->sin6_port);
    return 0;
}

void SSocketAddress::SetPort(int port) {
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in*>(storage)->sin_port = htons(static_cast<uint16_t>(port));
    if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(storage)->sin6_port = htons(static_cast<uint16_t>(port));
}

std::string SSocketAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = "unknown";
    if (Family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage)->sin_addr, text, sizeof(text));
    else if (Family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr, text, sizeof(text));
    return text;
}

bool SSocketAddress::SameHost(const SSocketAddress& other) const {
    if (Family() != other.Family()) return false;
    if (Family() == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(other.storage)->sin_addr.s_addr;
    if (Family() == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(other.storage)->sin6_addr, 16) == 0;
    return false;
}

std::vector<SSocketAddress> ResolveAll(const char* host, int port, std::size_t max) {
    std::vector<SSocketAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo lists the same address once per type, and the repeats
    // would use up max.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    char service[16];
    std::snprintf(service, sizeof(service), "%d", port);
    // A null host without AI_PASSIVE resolves to the loopback address, not to the wildcard. Any
    // lookup error gives an empty list.
    if (::getaddrinfo(host && *host ? host : nullptr, service, &hints, &list) != 0 || !list) return out;
    for (addrinfo* a = list; a && out.size() < max; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(SSocketAddress::storage)) continue;
        SSocketAddress s;
        std::memcpy(s.storage, a->ai_addr, a->ai_addrlen);
        s.length = static_cast<std::uint32_t>(a->ai_addrlen);
        out.push_back(s);
    }
    ::freeaddrinfo(list);
    return out;
}

namespace {

// What a lookup thread shares with its caller; whichever lets go last frees it.
struct SLookup {
    std::string host;
    int port = 0;
    std::size_t max = 0;
    // A copy taken when the lookup starts, so a later SetNameResolver does not touch a lookup
    // already running.
    NameResolver resolver;
    std::mutex lock;
    std::condition_variable done;
    // Tells a finished lookup with no addresses from one still running. It is written together
    // with result under lock.
    bool bDone = false;
    std::vector<SSocketAddress> result;
};

std::mutex g_resolverLock;
NameResolver g_resolver;
std::atomic<int> g_lookupsRunning{0};

DWORD LookupThread(void* param) {
    // The thread owns this heap-allocated shared_ptr. It keeps SLookup alive even after the caller
    // has given up and returned.
    std::unique_ptr<std::shared_ptr<SLookup>> own(static_cast<std::shared_ptr<SLookup>*>(param));
    SLookup& l = **own;
    std::vector<SSocketAddress> found;
    try {
        // Runs without the lock, so the waiting caller can wake for each slice and look at its
        // cancel flag.
        found = l.resolver ? l.resolver(l.host, l.port, l.max) : ResolveAll(l.host.c_str(), l.port, l.max);
    } catch (...) {
        // A resolver that throws counts as one that found nothing. bDone is still set below, so
        // the caller need not wait out its time.
        found.clear();
    }
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.result = std::move(found);
        l.bDone = true;
    }
    l.done.notify_all();
    // The share goes before the count drops: once NameLookupsRunning answers 0, no lookup thread
    // still holds an SLookup or the resolver copied into it. The reference l must not be used
    // after this.
    own.reset();
    --g_lookupsRunning;
    return 0;
}

}  // namespace

void SetNameResolver(NameResolver resolver) {
    std::lock_guard<std::mutex> guard(g_resolverLock);
    g_resolver = std::move(resolver);
}

int NameLookupsRunning() { return g_lookupsRunning.load(); }

std::vector<SSocketAddress> ResolveAllCancellable(const char* host, int port, std::size_t max, int waitMs,
                                                  const std::atomic<bool>* cancel) {
    if (!host || !*host || max == 0) return {};
    {
        // A numeric address needs no lookup: answered here, with nothing to wait for.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* list = nullptr;
        // This call only tests whether the text is a numeric address. Its list is thrown away, and
        // ResolveAll builds the answer with the port filled in.
        if (::getaddrinfo(host, nullptr, &hints, &list) == 0) {
            ::freeaddrinfo(list);
            return ResolveAll(host, port, max);
        }
    }
    auto lookup = std::make_shared<SLookup>();
    lookup->host = host;
    lookup->port = port;
    lookup->max = max;
    {
        std::lock_guard<std::mutex> guard(g_resolverLock);
        // Copied under the lock because SetNameResolver may replace the function from another
        // thread.
        lookup->resolver = g_resolver;
    }
    // Counted before the thread exists; a quick thread could otherwise decrement first and push
    // the counter below zero.
    ++g_lookupsRunning;
    auto* param = new std::shared_ptr<SLookup>(lookup);
    HANDLE thread = ::CreateThread(nullptr, 0, LookupThread, param, 0, nullptr);
    if (!thread) {
        // No thread took over the pointer, so it is freed here and the count is taken back.
        delete param;
        --g_lookupsRunning;
        platform::LogError("net: can`t start the lookup of \"%.255s\"", host);
        return {};
    }
    ::CloseHandle(thread);
    std::unique_lock<std::mutex> guard(lookup->lock);
    // bDone is tested first, so a finished result wins over a flag set or a time that ran out
    // meanwhile. With waitMs 120 and no answer the slices are 50, 50 and 20 ms; left is then -30
    // and the lookup is given up.
    for (int left = waitMs; !lookup->bDone; left -= kConnectSliceMs) {
        if (cancel && cancel->load()) return {};
        if (left <= 0) {
            platform::LogError("net: the lookup of \"%.255s\" took over %d ms", host, waitMs);
            return {};
        }
        // wait_for releases the lock while it sleeps, which lets the thread store its result. The
        // slice bounds how late a set cancel flag is noticed, since setting it does not notify the
        // condition.
        lookup->done.wait_for(guard, std::chrono::milliseconds(std::min(left, kConnectSliceMs)));
    }
    return lookup->result;
}

bool ResolveAddress(const char* host, int port, SSocketAddress& out, bool passive) {
    out = SSocketAddress{};
    if (!host || !*host) {
        // An empty host makes sense only for binding, so without passive it is refused; with
        // passive it becomes the IPv4 wildcard.
        if (!passive) return false;
        auto* in = reinterpret_cast<sockaddr_in*>(out.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        in->sin_port = htons(static_cast<uint16_t>(port));
        out.length = sizeof(sockaddr_in);
        return true;
    }
    // One entry is enough: the system's first choice is taken, whichever family it has.
    std::vector<SSocketAddress> all = ResolveAll(host, port, 1);
    if (all.empty()) {
        platform::LogError("net: can`t resolve \"%.255s\"", host);
        return false;
    }
    out = all[0];
    return true;
}

int TcpListen(const SSocketAddress& address, int backlog) {
    int fd = NewSocket(address.Family(), SOCK_STREAM);
    if (fd < 0) return -1;
    // SO_REUSEADDR lets a restarted listener bind its port again while old connections on it are
    // still in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // Keeps an IPv6 wildcard listener off IPv4, so a separate IPv4 socket can hold the same port.
    if (address.Family() == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    if (::bind(fd, Raw(address), address.length) != 0 || ::listen(fd, backlog) != 0) {
        platform::LogError("net: can`t listen on %s port %d (%s)", address.ToString().c_str(), address.Port(),
                           std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

int TcpAccept(int listener, int waitMs, SSocketAddress* peer) {
    if (PollOne(listener, POLLIN, waitMs) <= 0) return -1;
    SSocketAddress a;
    // Goes in as the room in storage and comes back as the size of the peer's address, which
    // becomes a.length.
    socklen_t len = sizeof(a.storage);
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
    // are asked for again.
    int fd = ::accept4(listener, Raw(a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    a.length = len;
    // TCP_NODELAY sends small writes at once instead of holding them back to be merged with later
    // ones.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (peer) *peer = a;
    return fd;
}

int TcpConnect(const SSocketAddress& address, int waitMs, const std::atomic<bool>* cancel) {
    int fd = NewSocket(address.Family(), SOCK_STREAM);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // On a non-blocking socket EINPROGRESS is the usual answer: the handshake goes on and the
    // socket turns writable when it ends. Other errors are final.
    if (::connect(fd, Raw(address), address.length) != 0 && errno != EINPROGRESS) {
        platform::LogError("net: can`t connect to %s port %d (%s)", address.ToString().c_str(), address.Port(),
                           std::strerror(errno));
        ::close(fd);
        return -1;
    }
    int ready = 0;
    if (!cancel) {
        ready = PollOne(fd, POLLOUT, waitMs);
    } else {
        // Polls in short slices so that the flag is looked at in between: 120 ms become 50, 50 and
        // 20. A ready socket or a poll error ends the loop early.
        for (int left = waitMs; ready == 0 && left > 0 && !cancel->load(); left -= kConnectSliceMs)
            ready = PollOne(fd, POLLOUT, std::min(left, kConnectSliceMs));
        // A cancelled connect is closed without a log line, since the caller asked for it. A
        // socket that became ready is kept even if the flag is set by now.
        if (ready == 0 && cancel->load()) {
            ::close(fd);
            return -1;
        }
    }
    if (ready <= 0) {
        platform::LogError("net: connecting to %s port %d timed out", address.ToString().c_str(), address.Port());
        ::close(fd);
        return -1;
    }
    // Writable means only that the attempt is over. A refused connection gets here as well, and
    // SO_ERROR tells the two apart.
    int error = 0;
    socklen_t len = sizeof(error);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
        platform::LogError("net: can`t connect to %s port %d (%s)", address.ToString().c_str(), address.Port(),
                           std::strerror(error));
        ::close(fd);
        return -1;
    }
    return fd;
}

int UdpOpen(const SSocketAddress& address, bool broadcast) {
    int fd = NewSocket(address.Family(), SOCK_DGRAM);
    if (fd < 0) return -1;
    int one = 1;
    if (broadcast && address.Family() == AF_INET) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    if (address.Family() == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    if (::bind(fd, Raw(address), address.length) != 0) {
        platform::LogError("net: can`t bind UDP to %s port %d (%s)", address.ToString().c_str(), address.Port(),
                           std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, std::size_t n, int waitMs) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; the default
        // SIGPIPE would end the process.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r > 0) {
            // The kernel may take only a part: of 10 bytes it accepts 4, so the next round sends
            // the remaining 6 from offset 4.
            p += r;
            n -= static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (PollOne(fd, POLLOUT, waitMs) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

long SendSome(int fd, const void* data, std::size_t n) {
    for (;;) {
        ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long ReceiveSome(int fd, void* data, std::size_t n, int waitMs) {
    for (;;) {
        ssize_t r = ::recv(fd, data, n, 0);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int p = PollOne(fd, POLLIN, waitMs);
        if (p == 0) return -2;
        if (p < 0) return -1;
        // The wait is spent once. If recv still finds nothing after the wake-up, the next poll
        // returns at once and the answer is -2, not a second full wait.
        waitMs = 0;
    }
}

bool SendTo(int fd, const void* data, std::size_t n, const SSocketAddress& to) {
    // Makes a single attempt without waiting: a full send buffer answers false like any other
    // error.
    return ::sendto(fd, data, n, MSG_NOSIGNAL, Raw(to), to.length) == static_cast<ssize_t>(n);
}

long ReceiveFrom(int fd, void* data, std::size_t n, int waitMs, SSocketAddress* from) {
    for (;;) {
        SSocketAddress a;
        socklen_t len = sizeof(a.storage);
        // Takes one whole datagram. Bytes beyond n are dropped by the kernel and do not show up in
        // the next call.
        ssize_t r = ::recvfrom(fd, data, n, 0, Raw(a), &len);
        if (r >= 0) {
            a.length = len;
            if (from) *from = a;
            return static_cast<long>(r);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int p = PollOne(fd, POLLIN, waitMs);
        if (p == 0) return -2;
        if (p < 0) return -1;
        waitMs = 0;
    }
}

bool WaitReadable(int fd, int waitMs) { return PollOne(fd, POLLIN, waitMs) > 0; }

int PollSockets(SPollItem* items, std::size_t n, int waitMs) {
    // Entries with a negative fd may stay in the array: poll skips them, and their three results
    // come out false.
    std::vector<pollfd> fds(n);
    for (std::size_t i = 0; i < n; ++i)
        fds[i] = {items[i].fd, static_cast<short>(POLLIN | (items[i].bWantWrite ? POLLOUT : 0)), 0};
    int r;
    do r = ::poll(fds.data(), fds.size(), waitMs < 0 ? 0 : waitMs);
    while (r < 0 && errno == EINTR);
    for (std::size_t i = 0; i < n; ++i) {
        items[i].bReadable = (fds[i].revents & POLLIN) != 0;
        items[i].bWritable = (fds[i].revents & POLLOUT) != 0;
        // poll reports these three conditions without being asked, so they are missing from the
        // requested events.
        items[i].bClosed = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

bool LocalAddress(int fd, SSocketAddress& out) {
    socklen_t len = sizeof(out.storage);
    if (::getsockname(fd, Raw(out), &len) != 0) return false;
    out.length = len;
    return true;
}

// The descriptor stays open and its number cannot be reused while another thread still waits on
// it. CloseSocket has to follow.
void Shutdown(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

std::vector<SSocketAddress> BroadcastAddresses(int port) {
    std::vector<SSocketAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
            SSocketAddress a;
            std::memcpy(a.storage, i->ifa_broadaddr, sizeof(sockaddr_in));
            // Must come before SetPort, which reads the family and would do nothing while the
            // length is 0.
            a.length = sizeof(sockaddr_in);
            a.SetPort(port);
            out.push_back(a);
        }
        ::freeifaddrs(list);
    }
    if (out.empty()) {
        SSocketAddress a;
        auto* in = reinterpret_cast<sockaddr_in*>(a.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_BROADCAST);
        in->sin_port = htons(static_cast<uint16_t>(port));
        a.length = sizeof(sockaddr_in);
        out.push_back(a);
    }
    return out;
}

}  // namespace platform::net
