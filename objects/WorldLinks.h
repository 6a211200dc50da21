#pragma once
// The shared services of the race world that objects, managers and the world reach: the
// game engine (above this room) fills them at set-up and clears them at release; tests fill
// them with their own. Every user checks for null: each service may be missing.
class CLocation;
class CWorld;
class IGameEvents;
class IMainManager;
class INetStream;
class IRoadEngine;

struct SWorldLinks {
    IMainManager* pMainManager = nullptr;
    INetStream* pStream = nullptr;
    CWorld* pWorld = nullptr;
    IRoadEngine* pRoadEngine = nullptr;
    IGameEvents* pEvents = nullptr;
    int iDifficulty = 0;
};

extern SWorldLinks g_WorldLinks;
