/*
 * Prints equipment data as text along two independent paths. DumpConfigs swaps in the given
 * folder's database and a fresh interface registry, starts a game engine on them so that the
 * ratings can be read from its configuration manager, then closes everything and puts the caller's
 * database back. DumpMech sets up none of that: it copies a file into a memory stream, lets CMech
 * load itself from it and prints the result.
 */
#include "tools/lib/EquipmentDump.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/MemoryStream.h"
#include "game/RegisterInterfaces.h"
#include "game/XqEngine.h"
#include "objects/Mech.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechEqp.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "tools/lib/SampleData.h"

namespace equipdump {
namespace {

std::string Format(const char* f, ...) {
    // Longer text is cut at 511 characters; vsnprintf still ends it with a zero.
    char buf[512];
    va_list a;
    va_start(a, f);
    std::vsnprintf(buf, sizeof(buf), f, a);
    va_end(a);
    return buf;
}

std::string Six(const float v[kRateCount]) {
    std::string s;
    for (int i = 0; i < kRateCount; ++i) s += Format(" %.4f", v[i]);
    return s;
}

std::string Item(const char* slot, const CXqEqp& e) {
    return Format("%s %s damage %.4f\n", slot, e.id.IsEmpty() ? "-" : e.id.szID, e.damage);
}

}  // namespace

bool DumpConfigs(const std::string& baseFolder, std::ostream& out, std::string* error) {
    const std::string winBase = platform::ToWinPath(std::filesystem::absolute(baseFolder).string()) + "\\";
    sampledata::CBaseFolderScope scope(winBase);
    CDataBaseBIN db;
    if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) {
        if (error) *error = "can`t open Data/VelkorDB.dat below " + baseFolder;
        return false;
    }
    // The caller's database is kept aside here and goes back into the global before the local one
    // is closed, so the global never points at a closed database.
    IDataBase* saved = g_pDataBase;
    g_pDataBase = &db;
    // The ratings read the gliders, missiles and explosions of the manager list besides the
    // equipment tables: the game's own registration of the world's ids and its own set-up
    // load all of them, as a race start does.
    ResetInterfaceRegistry();
    RegisterStandardInterfaces();
    RegisterWorldInterfaces();
    {
        // The inner block ends the engine's life while its database and registrations are still in
        // place.
        CXqEngine engine;
        engine.XqInit();
        CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
        float maxima[kRateCount] = {};
        // Without a configuration manager the loop does not run, and the maxima line prints zeros.
        for (int i = 0; configs && i < configs->GetCount(); ++i) {
            const SMechEqp* r = configs->GetConfigByIndex(i);
            if (!r) continue;
            out << "config " << configs->GetItem(i).id.szID << " ratings" << Six(r->ratings) << "\n";
            // The line after the loop carries the maxima of the last configuration read.
            for (int k = 0; k < kRateCount; ++k) maxima[k] = r->maxima[k];
        }
        out << "maxima" << Six(maxima) << "\n";
        engine.Release();
    }
    ResetInterfaceRegistry();
    g_pDataBase = saved;
    db.CloseDB();
    return true;
}

bool DumpMech(const std::string& path, std::ostream& out, std::string* error) {
    // A saved mech is a few kilobytes.
    std::string bytes;
    if (!platform::ReadFileLimited(path, 1u << 20, &bytes, error)) return false;
    CMemoryStream stream;
    // The size asked for is 16 bytes more than the file, so it is above zero even for an empty
    // one.
    stream.Reset(static_cast<int>(bytes.size()) + 16);
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing left the position at the end; loading has to begin at the start.
    stream.SetPosition(0);
    CMech mech;
    if (bytes.empty() || !mech.LoadFromStream(stream)) {
        if (error) *error = path + ": no readable mech";
        return false;
    }
    out << Format("mech name \"%s\" display \"%s\" kind %d level %d finished %d destroyed %d\n", mech.name.szID,
                  mech.displayName.szID, mech.kind, mech.level, mech.finished ? 1 : 0, mech.destroyed ? 1 : 0);
    CMechEqp* e = mech.GetMechEqp();
    // A mech without equipment is a valid result, told in one line.
    if (!e) {
        out << "equipment none\n";
        return true;
    }
    out << Format("config %s hull %.4f shield %.4f energy %.4f money %.2f\n",
                  e->configId.IsEmpty() ? "-" : e->configId.szID, e->hullLeft, e->shieldEnergy, e->energy,
                  e->cargo.money);
    out << Item("glider", e->gliderItem);
    out << Item("reactor", e->reactor) << Item("engine", e->engine) << Item("reactor2", e->reactor2)
        << Item("engine2", e->engine2) << Item("shield", e->shield);
    // Empty slots are skipped, so there can be fewer item lines than itemCount.
    for (int i = 0; i < e->itemCount; ++i)
        if (e->items[i]) out << Item("item", *e->items[i]);
    for (int i = 0; i < e->ammoCount; ++i) out << Format("ammo %s %d\n", e->ammo[i].id.szID, e->ammo[i].count);
    return true;
}

}  // namespace equipdump
