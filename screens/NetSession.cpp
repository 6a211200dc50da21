/*
 * Passes the screens' session requests on through g_NetSessionHooks, skipping a hook that is not
 * set, and turns a received game record into the local set-up. TakeOverNetGame sends the record
 * through CheckedNetGame first, so only clamped league, laps and lives reach the race parameters.
 * SameNetRace compares its two records as they stand.
 */
#include "screens/NetSession.h"

#include <algorithm>

#include "engine/Log.h"
#include "screens/ScreenServices.h"

SNetSessionHooks g_NetSessionHooks;

INetSession* GetNetSession() { return g_NetSessionHooks.pfnGet ? g_NetSessionHooks.pfnGet() : nullptr; }

void ReleaseNetSession() {
    // Disconnect comes first because the destroy hook deletes the client.
    if (INetSession* session = GetNetSession()) session->Disconnect();
    if (g_NetSessionHooks.pfnDestroy) g_NetSessionHooks.pfnDestroy();
}

SNetSessionGame CheckedNetGame(SNetSessionGame game) {
    const SNetSessionGame sent = game;
    // Laps of 0 become 1 and laps of 25 become 10; track, state and difficulty pass unchanged.
    game.iLeague = std::clamp(game.iLeague, 1, 4);
    game.iLaps = std::clamp(game.iLaps, 1, 10);
    game.iLives = std::clamp(game.iLives, 1, 10);
    if (game.iLeague != sent.iLeague || game.iLaps != sent.iLaps || game.iLives != sent.iLives)
        g_Log.Error("CNetScreen: the game record's league %d, laps %d, lives %d are out of range; %d, %d, %d used",
                    sent.iLeague, sent.iLaps, sent.iLives, game.iLeague, game.iLaps, game.iLives);
    return game;
}

void TakeOverNetGame(const SNetSessionGame& sent) {
    const SNetSessionGame game = CheckedNetGame(sent);
    if (g_ScreenServices.pfnSelectTrack) g_ScreenServices.pfnSelectTrack(game.track);
    if (g_NetSessionHooks.pfnSetRaceParams) {
        // Only opponents is passed on from these; the 7 stands when there is no get hook.
        int league = 1, laps = 3, lives = 3, opponents = 7;
        if (g_NetSessionHooks.pfnGetRaceParams) g_NetSessionHooks.pfnGetRaceParams(league, laps, lives, opponents);
        g_NetSessionHooks.pfnSetRaceParams(1, game.iLeague, game.iLaps, game.iLives, opponents);
    }
    if (g_NetSessionHooks.pfnSetDifficulty) g_NetSessionHooks.pfnSetDifficulty(game.iDifficulty);
}

bool SameNetRace(const SNetSessionGame& a, const SNetSessionGame& b) {
    return a.track == b.track && a.iLaps == b.iLaps && a.iLeague == b.iLeague && a.iLives == b.iLives &&
           a.iDifficulty == b.iDifficulty;
}
