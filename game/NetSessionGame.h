#pragma once
// The session client behind the network screens' INetSession, and the hooks they need of the
// game (the set-up's race parameters, the difficulty, the server-player flag, the stream's
// net-id counter, configuration names).
void InstallNetSessionHooks();

// Whether this machine is the server player of the current session (set by the network
// session screen; the race reads it).
bool IsNetServerPlayer();
// Sets that mark and the network stream's host mark (the server player's machine serves the
// computer opponents).
void SetNetServerPlayer(bool server);
