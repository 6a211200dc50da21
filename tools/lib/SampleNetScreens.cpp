/*
 * Keeps the wording of the network and race settings screens in one constant table and hands it to
 * WriteTextRows in a single call. Each row is an id and two texts; the second text is empty except
 * in the first row, which pairs a title with a longer message. Rows with %d are format strings, so
 * the count and order of their placeholders must match the code that fills them:
 * INT_NETLOG_USERS_COUNT takes two integers, INT_NETLOG_LATENCY one. INT_NETLOG_SERVER_STATUS ends
 * in a space and the state words are lower case, so the two joined read as "Server: ready".
 */
#include "tools/lib/SampleNetScreens.h"

#include "tools/lib/SampleTexts.h"

namespace sampledata {

namespace {

// The names that are formats take %d only.
const SSampleText kNetScreenTexts[] = {
    {"INT_NETLOG_NET_SEARCH", "Network game", "Looking for the race server..."},
    {"INT_NETLOG_NET_NOTDETECTED", "No network service", ""},
    {"INT_NETLOG_NET_DETECTED", "Network service found", ""},
    {"INT_NETLOG_SEARCHING_SERV", "Searching for the server", ""},
    // A newcomer met this line and nothing else: it says where a server comes from and where
    // the game looks for it.
    {"INT_NETLOG_NOTFOUND_SERV", "No server found. Start velkor-server, then enter its address in Options, Network", ""},
    {"INT_NETLOG_FOUND_SERV", "Servers found: %d", ""},
    {"INT_NETLOG_LATENCY", "Latency: %d ms", ""},
    {"INT_NETLOG_USERS_COUNT", "Players: %d of %d", ""},
    {"INT_NETLOG_USERS_LIMIT", "The server is full", ""},
    {"INT_NETLOG_CONNECTING", "Connecting", ""},
    {"INT_NETLOG_CONNECTION_FAILED", "Connection failed", ""},
    {"INT_NETLOG_CONNECTED", "Connected", ""},
    {"INT_NETLOG_SYNCRONIZING", "Synchronising the clock", ""},
    {"INT_NETLOG_SYNCRONIZED", "Clock synchronised (round trip %d microseconds)", ""},
    {"INT_NETLOG_ALREADY_PLAYING", "A race is already running", ""},
    {"INT_NETLOG_SERVER_STATUS", "Server: ", ""},
    {"INT_NETLOG_STAT_UNDEFINED", "unknown", ""},
    {"INT_NETLOG_STAT_READY", "ready", ""},
    {"INT_NETLOG_STAT_SETUP", "setting up", ""},
    {"INT_NETLOG_STAT_BEGUN", "starting", ""},
    {"INT_NETLOG_STAT_WAIT", "waiting", ""},
    {"INT_NETLOG_STAT_PLAYING", "racing", ""},
    {"INT_NETLOG_REGISTERING", "Registering", ""},
    {"INT_NETLOG_REGISTER_FAILED", "Registration failed", ""},
    {"INT_NETLOG_NETID", "Player number %d", ""},
    {"INT_NETLOG_CONNECTING2G", "Joining the game", ""},
    {"INT_NETLOG_CONNECTION2G_FAIL", "Joining the game failed", ""},
    {"INT_NETLOG_USER_SERVER", "You choose the track", ""},
    {"INT_NETLOG_USER_CLIENT", "Waiting for the track", ""},
    {"INT_NET_BEGIN", "Begin", ""},
    {"INT_NET_PLAYERS", "Players", ""},
    {"INT_NET_LEAVE_ASK", "Press Escape again to leave the race", ""},
    {"COCKPIT_MECH_LEFT", "Left", ""},
    {"INT_MAP_NET_CAPTION", "Network race", ""},
    {"INT_NET_READY", "Ready", ""},
    {"INT_NET_WAIT", "Waiting", ""},
    {"INT_NETCHAT_SEND", "Send", ""},
    {"INT_CANCEL", "Cancel", ""},
    {"INT_START", "Start", ""},
    {"INT_GLIDER_READY", "Ready", ""},
    {"INT_MAP_QUICK_CAPTION", "Race settings", ""},
    {"INT_MAP_QUICK_LIGA", "League", ""},
    {"INT_MAP_QUICK_LIGA1", "League 1", ""},
    {"INT_MAP_QUICK_LIGA2", "League 2", ""},
    {"INT_MAP_QUICK_LIGA3", "League 3", ""},
    {"INT_MAP_QUICK_LIGA4", "League 4", ""},
    {"INT_MAP_QUICK_LAPS", "Laps", ""},
    {"INT_MAP_QUICK_ENEMIES", "Opponents", ""},
    {"INT_MAP_QUICK_LIVES", "Lives", ""},
};

}  // namespace

// The result comes straight from WriteTextRows; nothing is retried or reported here, so the caller
// has to check it to learn of a failure.
bool WriteSampleNetScreens(const std::filesystem::path& base) {
    // The array goes in whole, with no count beside it, so a row added to the table needs no
    // change here.
    return WriteTextRows(base, kNetScreenTexts, ETextRows::Replace);
}

}  // namespace sampledata
