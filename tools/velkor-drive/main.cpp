// velkor-drive: one glider driven headless on a location or a track, printing its motion.
//
//   velkor-drive [--base FOLDER] [--track FILE | --location FILE --at X Y Z HEADING] [--config CFG]
//                [--grid N] [--dt S] [--seconds T] [--laps N] [--steer road] [--script FILE] [--every K]
//   velkor-drive --make-flat FILE CX CY   (writes a flat location of CX x CY cells, for tests)
//
// A relative --location is a game path, read below the base folder like --track.
//
// Script lines "SECONDS traction|brake|turn|strafe VALUE" (held until changed) and "SECONDS jump";
// '#' starts a comment. Prints "glider ID config CFG mass M vmax V", "start X Y Z", every K frames
// "t T pos X Y Z vel VX VY VZ speed S hover H seg N off O dist D lap L", the events "jump T vz V",
// "lap N time T", "finish T place P", "respawn T", and last "hash H". Exit code 0 on success,
// 1 for a bad script line (its number on stderr) or a world that cannot be built, 2 for bad arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/Mech.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/ModPack.h"
#include "physics/IPhysEngine.h"
#include "platform/CrtRand.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "tools/lib/LocationWriter.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"
#include "tools/lib/EquipmentTables.h"

namespace {

// One script line. ParseScript keeps the list in time order; a jump leaves `value` at 0.
struct SCommand {
    float time = 0.0f;
    int what = 0;  // 0 traction, 1 brake, 2 turn, 3 strafe, 4 jump
    float value = 0.0f;
};

// Takes the text only if all of it is one finite number: "1.5x", "nan" and "1e999" fail. strtod
// never clears errno, so it is reset first. `out` is overwritten even on failure.
bool Number(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(out);
}

// Parses the script; false with the bad line's number.
bool ParseScript(std::istream& in, std::vector<SCommand>& out, int& badLine) {
    std::string raw;
    int lineNo = 0;
    float last = 0.0f;
    while (std::getline(in, raw)) {
        ++lineNo;
        const size_t hash = raw.find('#');
        // Cut before splitting, so a line holding only a comment has no words and is skipped, yet
        // still counts in lineNo.
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        // Set before the checks, so each failing return below already names this line.
        badLine = lineNo;
        double t = 0.0, v = 0.0;
        // Falling times are refused because the frame loop reads commands from the front and stops
        // at the first one not yet due.
        if (!Number(w[0].c_str(), t) || t < 0.0 || t < last || w.size() < 2) return false;
        SCommand c;
        c.time = static_cast<float>(t);
        static const char* kNames[] = {"traction", "brake", "turn", "strafe", "jump"};
        // The index in kNames becomes `what`, so the order of the names must match the numbers
        // main tests for. -1 stands for an unknown word.
        c.what = -1;
        for (int i = 0; i < 5; ++i)
            if (w[1] == kNames[i]) c.what = i;
        if (c.what < 0) return false;
        // "2 jump" must have exactly two words; the other commands need a third, from -1 to 1, and
        // traction and brake only from 0: "2 turn -0.5" passes, "2 brake -0.5" does not.
        if (c.what == 4) {
            if (w.size() != 2) return false;
        } else {
            if (w.size() != 3 || !Number(w[2].c_str(), v) || v < -1.0 || v > 1.0) return false;
            if ((c.what == 0 || c.what == 1) && v < 0.0) return false;
            c.value = static_cast<float>(v);
        }
        last = c.time;
        out.push_back(c);
    }
    return true;
}

// Builds cells of 64 x 64 steps. Each cell stores 65 x 65 points because neighbours share their
// border, so two cells side by side make a map 129 points wide, not 130.
bool MakeFlat(const char* path, int cx, int cy) {
    CLocationWriter w;
    w.iWidth = cx * 64 + 1;
    w.iHeight = cy * 64 + 1;
    w.cells.assign(static_cast<size_t>(cx) * cy, SLocationCellPlanes());
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            SLocationCellPlanes& c = w.cells[static_cast<size_t>(y) * cx + x];
            for (int r = 0; r < 65; ++r)
                for (int k = 0; k < 65; ++k) {
                    // gx and gy count across the whole map: the last column of cell 0 and the
                    // first of cell 1 both have gx = 64, so the shared border gets the same values
                    // in both.
                    const int gx = 64 * x + k, gy = 64 * y + r, i = r * 65 + k;
                    // gy starts at bit 12: gx = 65, gy = 2 is stored as 0x2041.
                    c.full[2][i] = static_cast<std::uint32_t>(gx | (gy << 12));
                    c.full[3][i] = 0x11111111u;
                }
            for (int r = 0; r < 33; ++r)
                for (int k = 0; k < 33; ++k) {
                    // Every second point of the same area: k runs from 0 to 32, so 2 * k still
                    // reaches the shared border at 64.
                    const int gx = 64 * x + 2 * k, gy = 64 * y + 2 * r, i = r * 33 + k;
                    c.coarse[1][i] = static_cast<std::uint32_t>(gx | (gy << 12)) | 0x800000u;
                    c.coarse[2][i] = 0x22222222u;
                }
            // A cell is 640 units wide, 10 per step; the cell at x = 1 spans 640 to 1280.
            c.fBoxMin[0] = 640.0f * x;
            c.fBoxMin[1] = 640.0f * y;
            c.fBoxMax[0] = 640.0f * x + 640.0f;
            c.fBoxMax[1] = 640.0f * y + 640.0f;
        }
    return w.WriteFile(path);
}

// Returns the exit code for bad arguments, so callers can write return Usage().
int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-drive [--base FOLDER] [--track FILE | --location FILE --at X Y Z HEADING] "
                 "[--config CFG] [--grid N] [--dt S] [--seconds T] [--laps N] [--steer road] [--script FILE] "
                 "[--every K]\n");
    return 2;
}

}  // namespace

// Works in a fixed order: arguments, script, base folder and database, world, location and road,
// mech and glider, then the frame loop and the teardown. Each stage uses what the ones before it
// set up, partly through globals such as g_pDataBase and g_WorldLinks.
int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    if (argc == 5 && std::strcmp(argv[1], "--make-flat") == 0) {
        // atoi gives 0 for text that is no number, which the range check below then refuses.
        const int cx = std::atoi(argv[3]), cy = std::atoi(argv[4]);
        if (cx < 1 || cy < 1 || cx > 64 || cy > 64) return Usage();
        return MakeFlat(argv[2], cx, cy) ? 0 : 1;
    }
    std::filesystem::path base = std::filesystem::current_path();
    std::string track, location, config = "CFG_STARTUP", scriptPath;
    // laps, grid and every are doubles because they share the parsing with dt and seconds; grid
    // and every are cut to whole numbers on use.
    double at[4] = {0, 0, 0, 0}, dt = 1.0 / 60.0, seconds = 10.0, laps = 3, grid = 0, every = 60;
    bool haveAt = false, steerRoad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that is last on the line has no value; it matches no branch and ends in Usage.
        const bool more = i + 1 < argc;
        if (a == "--base" && more) base = argv[++i];
        else if (a == "--track" && more) track = argv[++i];
        else if (a == "--location" && more) location = argv[++i];
        else if (a == "--config" && more) config = argv[++i];
        else if (a == "--script" && more) scriptPath = argv[++i];
        else if (a == "--steer" && more && std::strcmp(argv[i + 1], "road") == 0) steerRoad = true, ++i;
        else if (a == "--at" && i + 4 < argc) {
            for (int k = 0; k < 4; ++k)
                if (!Number(argv[++i], at[k])) return Usage();
            haveAt = true;
        } else if ((a == "--dt" || a == "--seconds" || a == "--laps" || a == "--grid" || a == "--every") && more) {
            // The chained conditional below yields the variable itself, not a copy, so the
            // assignment stores into whichever one the option names.
            double v = 0;
            if (!Number(argv[++i], v)) return Usage();
            (a == "--dt" ? dt : a == "--seconds" ? seconds : a == "--laps" ? laps : a == "--grid" ? grid : every) = v;
        } else return Usage();
    }
    // Equal emptiness means both or neither of track and location were given, and exactly one is
    // needed. A location also needs --at, and road steering needs a track. dt > 0 and every >= 1
    // keep the division and the modulo below from meeting zero.
    if (track.empty() == location.empty() || (!location.empty() && !haveAt) || dt <= 0.0 || dt > 1.0 ||
        seconds < 0.0 || seconds > 100000.0 || every < 1 || laps < 1 || grid < 0 || grid > 15 || config.size() > 31 ||
        (steerRoad && track.empty()))
        return Usage();
    // The name is joined to Data\Locs, so it must be a bare file name. It needs two characters
    // because the last one is replaced later to find the archive.
    if (!track.empty() && (track.find_first_of("/\\:") != std::string::npos || track.size() < 2))
        return Usage();

    std::vector<SCommand> script;
    if (!scriptPath.empty()) {
        std::string text, error;
        // Reads at most 4 MB. The script is checked before the world is built, so a bad line ends
        // the run early.
        if (!platform::ReadFileLimited(scriptPath, 4u << 20, &text, &error)) {
            std::fprintf(stderr, "velkor-drive: %s\n", error.c_str());
            return 1;
        }
        std::istringstream in(text);
        int bad = 0;
        if (!ParseScript(in, script, bad)) {
            std::fprintf(stderr, "velkor-drive: %s: bad line %d\n", scriptPath.c_str(), bad);
            return 1;
        }
    }

    // The trailing backslash lets names be appended directly, as in winBase + "Data\\Locs\\"
    // below.
    const std::string winBase = platform::ToWinPath(std::filesystem::absolute(base).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    CDataBaseBIN db;
    if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) {
        std::fprintf(stderr, "velkor-drive: can`t open Data/VelkorDB.dat below %s\n", base.string().c_str());
        return 1;
    }
    // The global points at a local object, so it is set back to null before main returns normally.
    g_pDataBase = &db;
    ResetInterfaceRegistry();
    RegisterGameInterfaces();

    CRoadEngine2 road;
    // The world's physics engine and object list get this object as a raw pointer. Declared before
    // `world`, it is destroyed after it on the early returns too.
    auto loc = std::make_unique<CLocation>();
    auto world = std::make_unique<CWorld>();
    // Fixed seeds for the three generators, set before anything is created, let two runs with the
    // same input print the same hash.
    GetRandom()->SetSeed(1);
    CrtSRand(1);
    SeedEffectRandom(1);
    world->Init();
    if (!world->GetObjectList() || !world->GetPhysEngine()) {
        std::fprintf(stderr, "velkor-drive: can`t create the world\n");
        return 1;
    }
    auto managers = std::make_unique<CMainManager>();
    // Starts from defaults, so pRoadEngine changes from its default only when a track's road has
    // loaded.
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pWorld = world.get();
    g_WorldLinks.pMainManager = managers.get();
    RegisterObjectCategories(*managers);
    CEquipmentTables tables;

    std::string landscape;
    if (!track.empty()) landscape = winBase + "Data\\Locs\\" + track;
    else if (std::filesystem::path(location).is_absolute()) landscape = platform::ToWinPath(location);
    else {
        // A location is a game file: a relative name is read below the base folder, as the
        // game reads it, wherever the tool runs.
        std::string rel = location;
        std::replace(rel.begin(), rel.end(), '/', '\\');
        landscape = winBase + rel;
    }
    if (!loc->LoadLocation(landscape.c_str())) {
        std::fprintf(stderr, "velkor-drive: can`t load location %s\n", landscape.c_str());
        return 1;
    }
    loc->PreLoadMap();
    world->GetPhysEngine()->SetMap(loc.get());
    static_cast<CObjectList*>(world->GetObjectList())->SetLocation(loc.get());
    if (!track.empty()) {
        // The road lies in an archive beside the track file whose name differs in the last
        // character: "a.xyz" leads to "a.xyo".
        const std::string stem = track.substr(0, track.size() - 1);
        CArchive archive;
        CMemoryStream roads;
        roads.Reset(50000);
        const std::string archivePath = (base / "Data" / "Locs" / (stem + "o")).string();
        // The tests run left to right and stop at the first failure, so the road is parsed only
        // from an entry that was read.
        if (!archive.Open(archivePath.c_str()) || !archive.ReadEntry(SNameID("XQS_ROADS"), roads) ||
            !road.LoadFromStream(roads)) {
            std::fprintf(stderr, "velkor-drive: can`t read the road of %s\n", archivePath.c_str());
            return 1;
        }
        g_WorldLinks.pRoadEngine = &road;
    }

    auto mech = std::make_unique<CMech>();
    mech->CreateMechEqp();
    SNameID configId(config.c_str());
    // Looked up first so that an unknown name ends with a message instead of going on to
    // InitConfig.
    if (!tables.configs.GetConfig(configId)) {
        std::fprintf(stderr, "velkor-drive: unknown config %s\n", config.c_str());
        return 1;
    }
    mech->GetMechEqp()->InitConfig(SNameID(config.c_str()), true);
    SNameID gliders("Gliders");
    CObjectManager* manager = managers->FindManager(&gliders);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Direct3D matrices keep the translation in the fourth row. On a track SetStartPos below
    // chooses the place on the grid.
    m._41 = static_cast<float>(at[0]), m._42 = static_cast<float>(at[1]), m._43 = static_cast<float>(at[2]);
    // The glider's record name comes out of the configuration, so InitConfig has to run before
    // this.
    SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
    // A missing category and an object of another type both end as a null g; the message below
    // tells a missing category, a missing record and a missing body apart.
    auto* g = manager ? dynamic_cast<CGliderObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr)) : nullptr;
    if (g) g->SetMech(mech.get());
    if (!g || !g->body) {
        std::fprintf(stderr, "velkor-drive: can`t create the glider %s (%s)\n", record.szID,
                     !manager ? "no Gliders category" : !g ? "no such record" : "no body");
        return 1;
    }
    if (!track.empty()) {
        g->SetStartPos(static_cast<int>(grid));
    } else {
        // Degrees to radians, measured from the x axis towards y: a heading of 90 gives the
        // direction (0, 1).
        const float h = static_cast<float>(at[3]) * 3.14159265f / 180.0f;
        g->SetDirection(D3DXVECTOR3(std::cos(h), std::sin(h), 0));
    }
    // Done after the glider is placed and turned, so that the body starts in the same pose as the
    // object.
    g->body->SetTransform(g->gameTransform);
    world->Start();
    g->OnStart();

    std::printf("glider %s config %s mass %.4f vmax %.4f\n", record.szID, config.c_str(), g->body->GetMass(),
                mech->GetMechEqp()->config.ratings[kRateTopSpeed]);
    const D3DXVECTOR3 s = g->GetPosition();
    std::printf("start %.4f %.4f %.4f\n", s.x, s.y, s.z);

    CObjectList& list = *static_cast<CObjectList*>(world->GetObjectList());
    const float step = static_cast<float>(dt);
    // Rounds because the quotient may fall just short of a whole number: 10 s at 1/60 s is 600
    // frames, not 599. With 0 seconds the loop is skipped and the hash is its starting value.
    const long frames = std::lround(seconds / dt);
    size_t next = 0;
    // Kept outside the loop: a value set by the script holds until another command changes it.
    float traction = 0, brake = 0, turn = 0, strafe = 0;
    int lastLap = g->GetLap();
    bool wasDead = false, finished = false;
    std::uint64_t h = 1469598103934665603ull;
    // Xors in one byte and multiplies, so the order of the bytes counts. Changing what is mixed,
    // or in which order, changes the hash of every run.
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (long f = 0; f < frames && !finished; ++f) {
        // Computed from the frame number rather than summed, so rounding errors do not pile up.
        const float t = f * step;
        bool jump = false;
        // Half a step of tolerance takes each command at the nearest frame: with steps of 0.1 s,
        // one at 0.34 runs in the frame at 0.3 and one at 0.36 in the frame at 0.4. All commands
        // due in a frame are applied in order, so the last of a kind wins.
        while (next < script.size() && script[next].time <= t + step * 0.5f) {
            const SCommand& c = script[next++];
            if (c.what == 0) traction = c.value;
            else if (c.what == 1) brake = c.value;
            else if (c.what == 2) turn = c.value;
            else if (c.what == 3) strafe = c.value;
            else jump = true;
        }
        if (steerRoad) {
            // Aims at the road point 80 units ahead: the turn input is twice the sine of the angle to
            // it. TurnLeft turns from the forward axis towards the world matrix's x axis (clockwise
            // seen from above in world x, y), so a target anticlockwise of forward needs a negative input.
            D3DXVECTOR3 ahead;
            const float len = road.GetLength();
            // Positions are fractions of the road's length, so 80 units become 80 / len. On a road
            // of 2000 units, 0.98 + 0.04 wraps round to 0.02.
            const float u = len > 0 ? std::fmod(g->GetRoadDistance() + 80.0f / len, 1.0f) : 0.0f;
            road.GetCoordFromPosition(ahead, u, 0, true);
            const D3DXVECTOR3 p = g->GetPosition();
            const D3DXVECTOR3 fwd(g->transform.matrix._21, g->transform.matrix._22, 0);
            D3DXVECTOR3 to(ahead.x - p.x, ahead.y - p.y, 0);
            // The product of both lengths turns the cross product into a sine; if either vector is
            // zero, the glider steers straight.
            const float n = std::sqrt(to.x * to.x + to.y * to.y) * std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y);
            const float cross = n > 0 ? (fwd.x * to.y - fwd.y * to.x) / n : 0.0f;
            // Replaces any turn value from the script in every frame. A sine of 0.3 gives -0.6,
            // and from 0.5 on the input stays at its limit.
            turn = std::max(-1.0f, std::min(1.0f, -2.0f * cross));
        }
        g->Traction(traction);
        g->Breaks(brake);
        if (turn != 0) g->TurnLeft(turn);
        if (strafe != 0) g->StrafeLeft(strafe);
        // Read after the other inputs, so the difference taken below covers the jump alone.
        const float vzBefore = g->body->GetVelocity().z;
        float jumpVz = 0.0f;
        if (jump) {
            // The jump is an impulse: its velocity change shows before the step adds lift and gravity.
            g->Jump(1.0f);
            jumpVz = g->body->GetVelocity().z - vzBefore;
        }
        // All three advance by the same step, and the events and state below are read only after
        // the last of them.
        world->Run(step);
        list.Run(step);
        world->GetPhysEngine()->Run(step);
        // The end of this frame, while t is its start: a jump is printed with t, the other lines
        // use `now` or the race time.
        const float now = (f + 1) * step;
        if (jump) std::printf("jump %.4f vz %.4f\n", t, jumpVz);
        if (g->GetLap() != lastLap) {
            // lastLap still holds the lap just left, so its number is printed before the update.
            // Until a lap time exists, the tool's own clock stands in for the race time.
            std::printf("lap %d time %.4f\n", lastLap, g->lastLapTime > 0 ? g->GetRaceTime() : now);
            lastLap = g->GetLap();
            // With 3 laps the run ends when the counter reaches 4. `finished` is tested only in
            // the loop's head, so this frame is still hashed. The place is a constant, as one
            // glider drives.
            if (lastLap > laps) {
                std::printf("finish %.4f place %d\n", g->GetRaceTime(), 1);
                finished = true;
            }
        }
        // Fires on the change from dead to alive, hence the state kept from the frame before.
        if (wasDead && !g->IsDead()) std::printf("respawn %.4f\n", now);
        wasDead = g->IsDead();
        // Counts from 1, so with 60 the first line comes after the 60th frame. The cast is at
        // least 1 because smaller values were refused above.
        if ((f + 1) % static_cast<long>(every) == 0) {
            const D3DXVECTOR3 p = g->GetPosition(), v = g->body->GetVelocity();
            std::printf(
                "t %.4f pos %.4f %.4f %.4f vel %.4f %.4f %.4f speed %.4f hover %.4f seg %d off %.4f dist %.4f lap %d\n",
                now, p.x, p.y, p.z, v.x, v.y, v.z, g->GetVelocity(), g->HoverHeight(), g->GetSegment(),
                g->GetRoadOffset(), g->GetRoadDistance(), g->GetLap());
        }
        // Every frame is mixed in, printed or not, as raw bytes, so runs can differ in the hash
        // even where the four printed decimals agree.
        mix(&g->transform.matrix, sizeof(g->transform.matrix));
        const D3DXVECTOR3 v = g->body->GetVelocity();
        mix(&v, sizeof(v));
        // Gathered in plain arrays of one type, which have no padding bytes that could disturb the
        // hash.
        const float progress[3] = {g->GetRoadDistance(), g->GetRoadOffset(), g->GetRaceTime()};
        mix(progress, sizeof(progress));
        const int counts[2] = {g->GetSegment(), g->GetLap()};
        mix(counts, sizeof(counts));
    }
    std::printf("hash %016llx\n", static_cast<unsigned long long>(h));
    // The world is shut down and destroyed while the managers and the database still exist; then
    // the managers go, and the database closes last, after the global pointer to it is cleared.
    world->DoneWorld();
    world.reset();
    managers.reset();
    g_EquipmentLinks = SEquipmentLinks{};
    g_pDataBase = nullptr;
    db.CloseDB();
    return 0;
}
