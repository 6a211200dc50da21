#pragma once
// The network screens' session steps without a screen, for runners that race headless
// (velkor-race --net) and tests: join a race server, wait for the players and the start.
#include <string>

#include "game/NetMessages.h"

// Creates the session client on the main thread with a transport for host and port, finds the
// server, connects, synchronises, registers under the name and takes the net id (the stream's
// counter) and the server-player mark. False with the reason, the client released.
bool JoinNetSession(const char* host, int port, const char* name, std::string& error);

// The master waits until the list holds players, sends the game record (track and race
// parameters from the set-up) and starts; every other player waits for the master's game
// record, takes it over into the set-up and reports ready. Both end once the race has begun
// and a player list is in. Waits end after timeoutMs (platform clock). False with the reason.
bool WaitNetRaceStart(int players, int timeoutMs, std::string& error);

// Splits "HOST:PORT" or "[IPV6]:PORT" (an IPv6 literal has brackets); false when malformed or
// the port is outside 1-65535.
bool ParseNetAddress(const std::string& text, std::string& host, int& port);
