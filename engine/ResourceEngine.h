#pragma once
// CResourceEngine: the one global object behind the resource managers. So far it keeps the
// engine clock and opens the record database; the managers join it later.

#include <string>

class IDataBase;

// The program's base folder: the folder that holds "Data", ending with a backslash, or ""
// (paths are then relative to the current folder). Start-up sets it; the resource engine's
// constructor fills it with the current folder when it is still empty.
extern char g_szBaseFolder[256];
// The base folder followed by a path below it ("Data\VelkorDB.dat"), one backslash between.
std::string MakeBasePath(const char* path);

// The global record database, created by CResourceEngine::OpenDataBase (null before).
extern IDataBase* g_pDataBase;

class CResourceEngine {
public:
    CResourceEngine();
    virtual ~CResourceEngine();

    // Creates the global database through the registry once and opens "Data\VelkorDB.dat"
    // (include deleted records, no create). True only when the database is open: a failed
    // open shows "Error for open database" once, and every later call answers false too,
    // so that start-up can end through its initialisation-error path.
    static bool OpenDataBase();
    // Closes and destroys the global database (shut-down, tests).
    static void CloseDataBase();

    void AddTime(float seconds) { m_dEngineTime += seconds; }
    double GetEngineTime() const { return m_dEngineTime; }
    int GetProgress() const { return m_iProgress; }

    double m_dEngineTime;
    int m_iProgress;
};

extern CResourceEngine g_ResourceEngine;
