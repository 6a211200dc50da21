/*
 * Works out the base folder and manages the life of the one global record database. Both live in
 * globals rather than in the engine object, so opening and closing need no instance. Constructing
 * the engine fills an empty base folder from the current directory; OpenDataBase creates the
 * database on demand and CloseDataBase destroys it.
 */
#include "engine/ResourceEngine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"

char g_szBaseFolder[256] = "";
IDataBase* g_pDataBase = nullptr;
// The base folder is constant-initialised, so it is already valid when this object's constructor
// reads it.
CResourceEngine g_ResourceEngine;

std::string MakeBasePath(const char* path) {
    std::string result = g_szBaseFolder;
    if (!result.empty() && result.back() != '\\' && result.back() != '/') result += '\\';
    result += path ? path : "";
    return result;
}

CResourceEngine::CResourceEngine() : m_dEngineTime(0.0), m_iProgress(0) {
    if (g_szBaseFolder[0] == 0) {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) {
            std::string folder = platform::ToWinPath(cwd);
            if (folder.empty() || folder.back() != '\\') folder += '\\';
            // A path of 256 characters or more leaves the base folder empty instead of storing a
            // truncated one.
            if (folder.size() < sizeof(g_szBaseFolder)) std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", folder.c_str());
        }
    }
}

CResourceEngine::~CResourceEngine() {}

bool CResourceEngine::OpenDataBase() {
    XTRY
        // Once created, the database is not opened a second time: the answer stays what the
        // first attempt gave, and its message box is shown once.
        if (g_pDataBase) return g_pDataBase->IsOpen();
        SNameID id = MakeNameID("IGUID_DataBaseBIN");
        g_pDataBase = static_cast<IDataBase*>(CreateInterface(ResolveInterfaceSlot(id)));
        if (g_pDataBase && g_pDataBase->OpenDB("Data\\VelkorDB.dat", true, false) && g_pDataBase->IsOpen()) return true;
        MessageBoxA(nullptr, "Error for open database", "Error (code 0x0001)", MB_ICONERROR);
        return false;
    XCATCH("CResourceEngine::OpenDataBase")
}

void CResourceEngine::CloseDataBase() {
    if (!g_pDataBase) return;
    g_pDataBase->CloseDB();
    delete g_pDataBase;
    // With the pointer null again, a later OpenDataBase creates a new database.
    g_pDataBase = nullptr;
}
