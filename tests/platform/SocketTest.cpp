// The socket layer on 127.0.0.1 and ::1 (port 0): bounded waits, the end of a stream, the
// broadcast addresses of the host search (as a function: nothing is sent).
#include <gtest/gtest.h>

#include "platform/Socket.h"

using namespace platform::net;

TEST(Socket, StreamOnBothFamilies) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        SSocketAddress a;
        ASSERT_TRUE(ResolveAddress(host, 0, a));
        // Only the IPv6 literal starts with a colon.
        EXPECT_EQ(a.IsV6(), host[0] == ':');
        const int listener = TcpListen(a);
        ASSERT_GE(listener, 0);
        // Port 0 lets the system choose; this reads the chosen port back into the address that the
        // client then connects to.
        ASSERT_TRUE(LocalAddress(listener, a));
        EXPECT_GT(a.Port(), 0);
        EXPECT_EQ(a.ToString(), host);
        // One thread can do both ends because the system completes the connection in the
        // listener's queue before it is accepted.
        const int client = TcpConnect(a, 5000);
        ASSERT_GE(client, 0);
        const int server = TcpAccept(listener, 5000);
        ASSERT_GE(server, 0);
        char buffer[8];
        // The results differ by cause: -2 for a time-out, 0 for the end of the stream, otherwise
        // the number of bytes.
        EXPECT_EQ(ReceiveSome(server, buffer, sizeof(buffer), 0), -2) << "nothing there: a time-out, at once";
        ASSERT_TRUE(SendAll(client, "abc", 3, 1000));
        EXPECT_EQ(ReceiveSome(server, buffer, sizeof(buffer), 5000), 3);
        Shutdown(client);
        EXPECT_EQ(ReceiveSome(server, buffer, sizeof(buffer), 5000), 0) << "the peer's end";
        EXPECT_EQ(TcpAccept(listener, 0), -1) << "no one waiting";
        CloseSocket(client);
        CloseSocket(server);
        CloseSocket(listener);
    }
}

TEST(Socket, ConnectRefusedAndUnresolvable) {
    SSocketAddress a;
    ASSERT_TRUE(ResolveAddress("127.0.0.1", 0, a));
    // Listening once and closing yields a port number that was free a moment ago, so the
    // connection is refused and does not run into its time-out.
    const int listener = TcpListen(a);
    LocalAddress(listener, a);
    CloseSocket(listener);  // the port is free again: nobody listens
    EXPECT_EQ(TcpConnect(a, 1000), -1);
    EXPECT_FALSE(ResolveAddress("", 80, a)) << "an empty host is no peer";
    // The last argument asks for an address to listen on, where an empty host is allowed.
    EXPECT_TRUE(ResolveAddress("", 80, a, true)) << "but a wildcard to listen on";
}

TEST(Socket, DatagramsAndBroadcastAddresses) {
    SSocketAddress a;
    ASSERT_TRUE(ResolveAddress("::1", 0, a));
    const int one = UdpOpen(a), two = UdpOpen(a);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    SSocketAddress target;
    // The second socket was also opened on port 0, so its real port has to be read before anything
    // can be sent to it.
    LocalAddress(two, target);
    ASSERT_TRUE(SendTo(one, "ping", 4, target));
    char buffer[16];
    SSocketAddress from;
    EXPECT_EQ(ReceiveFrom(two, buffer, sizeof(buffer), 5000, &from), 4);
    // Compares the host alone: the sender has a real port, while a still holds port 0.
    EXPECT_TRUE(from.SameHost(a));
    EXPECT_EQ(ReceiveFrom(two, buffer, sizeof(buffer), 0, &from), -2);
    CloseSocket(one);
    CloseSocket(two);
    // Every broadcast address is IPv4 with the port asked for; there is always one.
    const std::vector<SSocketAddress> broadcast = BroadcastAddresses(2609);
    // The loop below would pass on an empty list, so this comes first.
    ASSERT_FALSE(broadcast.empty());
    for (const SSocketAddress& b : broadcast) {
        EXPECT_FALSE(b.IsV6());
        EXPECT_EQ(b.Port(), 2609);
    }
}
