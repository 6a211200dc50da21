/*
 * Reads a text description of a scene and plays it as a world of game objects, step by step.
 * ParseObjectScene turns the text into an SObjectScene, Build sets up the database, managers,
 * world, track and objects for it, and each Step advances the world and logs what changed since
 * the step before. Report and Hash put the outcome into a form in which two runs can be compared,
 * which is why the random generators are seeded from the scene. Build replaces process-wide
 * globals that the destructor later puts back or clears, so two runners must not be alive
 * together.
 */
#include "tools/lib/ObjectScene.h"

#include "tools/lib/EquipmentTables.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "audio/SoundManager.h"
#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/MainManager.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/Bonus.h"
#include "objects/track/MoveTrap.h"
#include "objects/track/SoundZone.h"
#include "objects/track/Trap.h"
#include "physics/IPhysEngine.h"
#include "platform/CrtRand.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/dsound/DSound.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"
#include "tools/lib/SceneText.h"

namespace {

using scenetext::Numbers;
using scenetext::One;
using scenetext::Trim;
using scenetext::Vector;
using scenetext::Whole;

// Record and category keys are database ids: 31 characters at most.
bool Id(const std::string& value, std::string& out) {
    // The value is stored even when it is refused; the parser then stops with an error, and the
    // scene must not be used.
    out = value;
    return !value.empty() && value.size() < 32;
}

// Gives two answers: known tells whether the key belongs to the section, the result whether its
// value was accepted. The parser needs both to tell an unknown key from a bad value. ItemKey and
// BlastKey follow the same pattern.
bool SceneKey(SObjectScene& scene, const std::string& key, const std::string& value, bool& known) {
    known = true;
    long n = 0;
    if (key == "frames") {
        if (!Whole(value, 0, 1000000, n)) return false;
        scene.frames = static_cast<int>(n);
        return true;
    }
    // Zero is accepted; the runner's clock then stands still while its frames go on counting.
    if (key == "dt") return One(value, scene.dt) && scene.dt >= 0.0f && scene.dt <= 1.0f;
    if (key == "seed") {
        if (!Whole(value, 0, 0x7FFFFFFF, n)) return false;
        scene.seed = static_cast<std::uint32_t>(n);
        return true;
    }
    if (key == "camera") return Vector(value, scene.camera);
    if (key == "track") {
        scene.track = value;
        // A track file of the base folder's Data\Locs only.
        return !value.empty() && value.size() < 200 && value.find_first_of("/\\:") == std::string::npos &&
               value.find("..") == std::string::npos;
    }
    known = false;
    return false;
}

bool ItemKey(SObjectSceneItem& item, const std::string& key, const std::string& value, bool& known) {
    known = true;
    if (key == "category") return Id(value, item.category);
    if (key == "record") return Id(value, item.record);
    if (key == "config") return Id(value, item.config);
    if (key == "pos") return Vector(value, item.pos);
    if (key == "yaw") return One(value, item.yaw);
    // A zero scale would flatten the object's matrix and a negative one would mirror it.
    if (key == "scale") return One(value, item.scale) && item.scale > 0.0f;
    known = false;
    return false;
}

bool BlastKey(SObjectSceneBlast& blast, const std::string& key, const std::string& value, bool& known) {
    known = true;
    long n = 0;
    if (key == "record") return Id(value, blast.record);
    if (key == "pos") return Vector(value, blast.pos);
    if (key == "frame") {
        if (!Whole(value, 0, 1000000, n)) return false;
        // Compared with the number of finished steps: 0 goes off at the start of the first step,
        // and a frame at or past the scene's frames is not reached by Run.
        blast.frame = static_cast<int>(n);
        return true;
    }
    known = false;
    return false;
}

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

}  // namespace

// Goes line by line, and the first fault ends the parse with its line number. A key goes to the
// object or blast pushed last, so section has to change together with the two vectors. Missing
// keys can be found only after the last line, because nothing marks the end of a section.
bool ParseObjectScene(const std::string& text, SObjectScene& scene, std::string& error) {
    scene = SObjectScene{};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    enum { kNone, kScene, kItem, kBlast } section = kNone;
    std::set<std::string> names;
    bool sawScene = false;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = LineError(lineNo, "malformed section '" + line + "'");
                return false;
            }
            // A lone '[' has already failed the test above, so the line has at least two
            // characters and size() - 2 cannot wrap.
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (name == "scene") {
                if (sawScene) {
                    error = LineError(lineNo, "duplicate section 'scene'");
                    return false;
                }
                sawScene = true;
                section = kScene;
                continue;
            }
            std::string objectName = name;
            // Searching backwards from position 0 matches only at the very start. "explode boom"
            // names the blast "boom", 8 being the length of the prefix with its space.
            const bool blast = name.rfind("explode ", 0) == 0;
            if (blast) objectName = Trim(name.substr(8));
            if (objectName.empty() || objectName.size() > 31 || objectName.find(' ') != std::string::npos) {
                error = LineError(lineNo, "bad object name '" + name + "'");
                return false;
            }
            // Objects and blasts share one set of names, so a name in an event line stands for one
            // section of the scene.
            if (!names.insert(objectName).second) {
                error = LineError(lineNo, "duplicate section '" + name + "'");
                return false;
            }
            if (blast) {
                scene.blasts.push_back(SObjectSceneBlast{});
                scene.blasts.back().name = objectName;
                // Kept for the checks after the loop, which would otherwise have no line to name.
                scene.blasts.back().line = lineNo;
                section = kBlast;
            } else {
                scene.objects.push_back(SObjectSceneItem{});
                scene.objects.back().name = objectName;
                scene.objects.back().line = lineNo;
                section = kItem;
            }
            continue;
        }
        const size_t eq = line.find('=');
        // Refusing keys before the first section also keeps back() below from being called on an
        // empty vector.
        if (eq == std::string::npos || section == kNone) {
            error = LineError(lineNo, "expected key = value inside a section");
            return false;
        }
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        bool known = false, ok = false;
        if (section == kScene) ok = SceneKey(scene, key, value, known);
        else if (section == kItem) ok = ItemKey(scene.objects.back(), key, value, known);
        else ok = BlastKey(scene.blasts.back(), key, value, known);
        // Has to come before the test of ok, which is false for an unknown key too.
        if (!known) {
            error = LineError(lineNo, "unknown key '" + key + "'");
            return false;
        }
        if (!ok) {
            error = LineError(lineNo, "bad value for '" + key + "': " + value);
            return false;
        }
    }
    for (const SObjectSceneItem& item : scene.objects) {
        // A glider may leave out its record, but the next check asks it for a config instead.
        if (item.category.empty() || (item.record.empty() && item.category != "Gliders")) {
            error = LineError(item.line, "object '" + item.name + "' needs category and record");
            return false;
        }
        if (item.category == "Gliders" && item.config.empty()) {
            error = LineError(item.line, "glider '" + item.name + "' needs config");
            return false;
        }
    }
    for (const SObjectSceneBlast& b : scene.blasts)
        if (b.record.empty()) {
            error = LineError(b.line, "explosion '" + b.name + "' needs record");
            return false;
        }
    return true;
}

// Text beyond 255 characters is cut.
static std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// What the runner watches of one object between steps.
struct SWatched {
    std::string category;
    std::string name;
    int kind = 0;  // 1 trap, 2 move trap, 3 bonus, 4 sound zone, 5 celestial object
    // Read according to kind: the object's own state for traps, move traps and bonuses, 1 or 0 for
    // a sound zone that plays or not. It stays 0 for the others.
    int state = 0;
    int shots = 0;         // of a trap's or celestial object's gun
    float health = 0.0f;   // of an object with strength
    float x = 0.0f, y = 0.0f;
    // Serves only as a key for Find. The object may be gone by the time it is looked up, so it
    // must not be dereferenced; the same goes for the addresses in SWatchedList.
    CGameObj* damager = nullptr;
};

// The objects of one step in the object list's order, found by address. The events of a step
// are told in this order: an order by address would follow the heap, which drawing and sound
// change.
struct SWatchedList {
    std::vector<std::pair<CGameObj*, SWatched>> items;
    // Holds positions rather than pointers, so it stays right while items grows and when the whole
    // list is moved.
    std::unordered_map<const CGameObj*, std::size_t> index;

    void Add(CGameObj* o, SWatched w) {
        index[o] = items.size();
        items.emplace_back(o, std::move(w));
    }
    const SWatched* Find(const CGameObj* o) const {
        // Null finds nothing, so a damager can be passed without a check.
        auto it = o ? index.find(o) : index.end();
        return it == index.end() ? nullptr : &items[it->second].second;
    }
};

// What the runner owns, next to the saved values of the globals it displaces. The destructor
// resets the parts by hand: in the plain reverse order of declaration the tables, models and sound
// would go before the world.
struct CObjectSceneRunner::SState {
    SObjectScene scene;
    SObjectSceneOptions options;
    char savedBase[sizeof(g_szBaseFolder)] = {};
    IDataBase* savedDb = nullptr;
    SWorldLinks savedLinks;
    CDataBaseBIN db;
    // Set once the base folder has been changed and the database opened; it tells the destructor
    // to put both globals back.
    bool dbOpen = false;
    CRoadEngine2 road;
    std::unique_ptr<CLocation> location;
    std::unique_ptr<CMainManager> managers;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CEquipmentTables> tables;
    bool device = false;
    CRenderCamera savedCamera;
    SWatchedList watched;
    std::vector<std::string> events;
    float time = 0.0f;
    int frame = 0;
    bool hashed = false;
    std::uint64_t hash = 0;

    // Needs the world, so it and everything built on All() may be used only after Build has
    // succeeded.
    CObjectList& List() { return *static_cast<CObjectList*>(world->GetObjectList()); }
    // Returns a copy, so callers do not walk the live list while objects change it; the pointers
    // last only as long as their objects. The array in the result belongs to the caller, hence the
    // delete[].
    std::vector<CGameObj*> All() {
        SObjectListResult r;
        List().GetObjectList(&r, SNameID(kAllObjectManager));
        std::vector<CGameObj*> out(r.pObjects, r.pObjects + r.iCount);
        delete[] r.pObjects;
        return out;
    }
    static std::string NameOf(CGameObj* o) {
        // An unnamed object is told by record and number: record "mine" with number 7 becomes
        // "mine#7".
        if (o->nameId.szID[0]) return o->nameId.szID;
        return std::string(o->recordId.szID) + "#" + std::to_string(o->number);
    }
    static SWatched Watch(CGameObj* o) {
        SWatched w;
        w.category = o->managerId.szID;
        w.name = NameOf(o);
        // Objects without strength are held at 0, so changes in their health field tell no damage.
        w.health = o->hasStrength ? o->health : 0.0f;
        w.damager = o->lastDamager;
        w.x = o->GetPosition().x;
        w.y = o->GetPosition().y;
        // The first cast that succeeds decides the kind, so a class derived from another in this
        // chain would have to be tested before it. Objects that match none keep kind 0 and can
        // tell only spawn, delete and damage.
        if (auto* t = dynamic_cast<CTrapObj*>(o)) w.kind = 1, w.state = t->state, w.shots = t->gun.shots;
        else if (auto* c = dynamic_cast<CCelestialObj*>(o)) w.kind = 5, w.shots = c->gun.shots;
        else if (auto* m = dynamic_cast<CMoveTrapObj*>(o)) w.kind = 2, w.state = m->state;
        else if (auto* b = dynamic_cast<CBonusObj*>(o)) w.kind = 3, w.state = b->nState;
        else if (auto* z = dynamic_cast<CSoundZoneObj*>(o)) w.kind = 4, w.state = z->playing ? 1 : 0;
        return w;
    }
    void Event(const SWatched& w, const std::string& what) {
        char t[32];
        std::snprintf(t, sizeof(t), "%.3f", time);
        events.push_back(std::string(t) + " " + w.category + " " + w.name + " " + what);
    }
    // Compares the objects with the last step's: what appeared, went or changed state.
    void Observe(bool announce) {
        SWatchedList now;
        for (CGameObj* o : All()) now.Add(o, Watch(o));
        // Build passes false, so the objects placed at the start become the baseline without a
        // spawn event each.
        if (announce) {
            // A new object can take the address of one deleted in the same step. The names are
            // therefore compared too, and another name at a known address counts as a delete
            // followed by a spawn.
            for (const auto& [o, w] : watched.items)
                if (const SWatched* n = now.Find(o); !n || n->name != w.name) Event(w, "delete");
            for (const auto& [o, w] : now.items) {
                const SWatched* was = watched.Find(o);
                if (!was || was->name != w.name) {
                    Event(w, "spawn " + w.name);
                    continue;
                }
                const SWatched& before = *was;
                if (w.shots > before.shots) Event(w, "fire");
                // Only celestial objects tell their moves, and a change of height alone is not
                // told.
                if (w.kind == 5 && (w.x != before.x || w.y != before.y)) Event(w, Format("move %.2f %.2f", w.x, w.y));
                if (w.health < before.health) {
                    // Told by whoever dealt it, when the damaged object names a live source.
                    const SWatched* by = now.Find(w.damager);
                    // A source deleted in this very step is still in the last snapshot. If neither
                    // snapshot has it, the damaged object tells the event itself.
                    if (!by) by = watched.Find(w.damager);
                    if (!by) by = &w;
                    Event(*by, Format("damage %s %.2f", w.name.c_str(), before.health - w.health));
                }
                if (before.state == w.state) continue;
                if (w.kind == 1 || w.kind == 2) Event(w, "state " + std::to_string(w.state));
                else if (w.kind == 3) Event(w, w.state ? "taken" : "respawn");
                else if (w.kind == 4) Event(w, w.state ? "sound start" : "sound stop");
            }
        }
        watched = std::move(now);
    }
};

CObjectSceneRunner::CObjectSceneRunner() : m(std::make_unique<SState>()) {}

// Takes things down from the users to what they use: the world with its objects, then managers,
// tables and landscape, then the device and sound, and the globals at the end. Build may have
// stopped early, so the flags and null pointers decide which parts there are to undo.
CObjectSceneRunner::~CObjectSceneRunner() {
    if (!m) return;
    // Has to run while the managers, models and sound are still there.
    if (m->world) m->world->DoneWorld();
    m->world.reset();
    m->managers.reset();
    m->tables.reset();
    m->location.reset();
    if (m->device) {
        // The global is cleared before its object goes, so nothing can reach a manager being
        // destroyed; the sound manager below is treated alike.
        g_pModelManager = nullptr;
        m->models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        g_RenderCamera = m->savedCamera;
    }
    if (m->sound) {
        g_pSoundManager = nullptr;
        m->sound.reset();
        platform::dsound::SetLoopbackOutput(false);
    }
    g_WorldLinks = m->savedLinks;
    // When the database did not open, Build has already put the base folder back itself.
    if (m->dbOpen) {
        g_pDataBase = m->savedDb;
        m->db.CloseDB();
        std::memcpy(g_szBaseFolder, m->savedBase, sizeof(g_szBaseFolder));
    }
}

// The order matters: the base folder before the database, the database before the tables, and the
// world, links and categories before any object. After a failure the parts already made stay for
// the destructor, and the runner must not be stepped. Call it once per runner, since a second call
// would save the first one's globals as those to restore.
bool CObjectSceneRunner::Build(const SObjectScene& scene, const std::filesystem::path& base,
                               const SObjectSceneOptions& options, std::string& error) {
    m->scene = scene;
    m->options = options;
    m->savedLinks = g_WorldLinks;
    std::memcpy(m->savedBase, g_szBaseFolder, sizeof(g_szBaseFolder));
    const std::string winBase = platform::ToWinPath(std::filesystem::absolute(base).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    if (!m->db.OpenDB("Data\\VelkorDB.dat", true, false)) {
        std::memcpy(g_szBaseFolder, m->savedBase, sizeof(g_szBaseFolder));
        error = "can`t open Data/VelkorDB.dat below " + base.string();
        return false;
    }
    m->dbOpen = true;
    m->savedDb = g_pDataBase;
    g_pDataBase = &m->db;
    m->tables = std::make_unique<CEquipmentTables>();  // the guns the traps fire

    ResetInterfaceRegistry();
    RegisterGameInterfaces();

    if (options.sound) {
        platform::dsound::SetLoopbackOutput(true);
        m->sound = std::make_unique<CSoundManager>();
        if (!m->sound->InitSnd(SSoundFormat{})) {
            error = "can`t open the sound device";
            return false;
        }
        m->sound->InitMngr("Sounds");
        g_pSoundManager = m->sound.get();
    }
    m->savedCamera = g_RenderCamera;
    g_RenderCamera.position = scene.camera;
    // With an external device nothing is created here: the device flag stays false, Step does not
    // draw and the destructor leaves graph alone. The caller can then draw through PreDrawObjects
    // and DrawObjects.
    if (options.draw && !options.externalDevice) {
        using namespace platform::d3d8;
        SetBackend(EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, 640, 480, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                                D3DPRESENT_INTERVAL_ONE, false};
        // Set before the creation is tried, so the destructor also clears up after one that failed
        // halfway.
        m->device = true;
        if (!graph.CreateDevice(mode, nullptr) || !CreateTexShaderManager()) {
            error = "can`t create the recording device";
            return false;
        }
        m->models = std::make_unique<CModelManager>();
        m->models->Init();
        g_pModelManager = m->models.get();
    }

    m->world = std::make_unique<CWorld>();
    // Both generators from the scene's seed, after the world seeded the C runtime's from the clock.
    GetRandom()->SetSeed(scene.seed);
    CrtSRand(scene.seed);
    SeedEffectRandom(scene.seed);
    m->world->Init();
    if (!m->world->GetObjectList() || !m->world->GetPhysEngine()) {
        error = "can`t create the world";
        return false;
    }
    m->managers = std::make_unique<CMainManager>();
    // Emptied first, so no link of the caller's world is left among the new ones.
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pWorld = m->world.get();
    g_WorldLinks.pMainManager = m->managers.get();
    g_WorldLinks.pRoadEngine = &m->road;
    // Has to come before the track's and the scene's objects, as both look up their manager by
    // category.
    RegisterObjectCategories(*m->managers);

    if (!scene.track.empty()) {
        // Only the last letter of the name is replaced: "oval.xq" plus one letter leads to the
        // landscape "oval.xqp" and the objects in "oval.xqo".
        const std::string stem = scene.track.substr(0, scene.track.size() - 1);
        m->location = std::make_unique<CLocation>();
        const std::string landscape = winBase + "Data\\Locs\\" + stem + "p";
        if (!m->location->LoadLocation(landscape.c_str())) {
            error = "can`t load landscape " + landscape;
            return false;
        }
        m->location->PreLoadMap();
        m->world->GetPhysEngine()->SetMap(m->location.get());
        m->List().SetLocation(m->location.get());
        // Drops the three characters left of the extension, so "oval.xq" names the world "oval".
        m->world->name.SetText(stem.substr(0, stem.size() - 3).c_str());
        CArchive archive;
        CMemoryStream objects;
        const std::string archivePath = (base / "Data" / "Locs" / (stem + "o")).string();
        if (!archive.Open(archivePath.c_str()) || !archive.ReadEntry(SNameID("XQS_OBJECTS"), objects)) {
            error = "can`t read the objects of " + archivePath;
            return false;
        }
        archive.Close();
        std::int32_t version = 0, unused = 0, count = 0;
        // The block opens with three integers. A category count outside 0 to 64 is taken as
        // damage, so a corrupt one cannot drive the loop below.
        if (!objects.ReadChecked(version) || !objects.ReadChecked(unused) || !objects.ReadChecked(count) ||
            count < 0 || count > 64) {
            error = "damaged object block in " + archivePath;
            return false;
        }
        for (int i = 0; i < count; ++i) {
            SNameID category;
            if (!objects.ReadChecked(category)) {
                error = "damaged object block in " + archivePath;
                return false;
            }
            // No length is read with a category, so an unknown one cannot be skipped and ends the
            // build.
            CObjectManager* manager = m->managers->FindManager(&category);
            if (!manager) {
                error = std::string("unknown category ") + category.szID + " in " + archivePath;
                return false;
            }
            // Reads from the same stream and has to leave it at the next category's id.
            manager->LoadObjects(objects, &version);
        }
    }

    for (const SObjectSceneItem& item : scene.objects) {
        SNameID category(item.category.c_str());
        CObjectManager* manager = m->managers->FindManager(&category);
        if (!manager) {
            error = LineError(item.line, "unknown category '" + item.category + "'");
            return false;
        }
        if (item.category == "Gliders") {
            error = LineError(item.line, "gliders are not placed by scenes yet");
            return false;
        }
        D3DXMATRIX scale, turn, move, at;
        D3DXMatrixScaling(&scale, item.scale, item.scale, item.scale);
        D3DXMatrixRotationZ(&turn, item.yaw * 3.14159265f / 180.0f);
        D3DXMatrixTranslation(&move, item.pos.x, item.pos.y, item.pos.z);
        // With D3DX's row vectors the left factor applies first: scale, then turn, then move.
        // Moving any earlier would scale and turn the position as well.
        D3DXMatrixMultiply(&at, &scale, &turn);
        D3DXMatrixMultiply(&at, &at, &move);
        SNameID record(item.record.c_str()), name(item.name.c_str());
        if (!manager->CreateObject(record, &at._11, nullptr, &name)) {
            error = LineError(item.line, "can`t create '" + item.name + "' of record '" + item.record + "'");
            return false;
        }
    }
    SNameID explosions("Explosions");
    // Checked up front because Explode returns silently when the category is missing.
    if (!scene.blasts.empty() && !m->managers->FindManager(&explosions)) {
        error = "no Explosions category";
        return false;
    }
    m->world->Start();
    m->Observe(false);
    return true;
}

// Goes on from the current frame, so steps already taken by hand count towards the scene's total.
void CObjectSceneRunner::Run() {
    while (m->frame < m->scene.frames) Step();
}

void CObjectSceneRunner::Explode(const SObjectSceneBlast& b) {
    SNameID explosions("Explosions");
    CObjectManager* explo = m->managers->FindManager(&explosions);
    if (!explo) return;
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, b.pos.x, b.pos.y, b.pos.z);
    SNameID record(b.record.c_str()), name(b.name.c_str());
    explo->CreateObject(record, &at._11, nullptr, &name);
}

// Runs one frame in a fixed order: blasts, world, objects, physics, clock, drawing, sound and
// observation. Another order can change the events and the hash. Blasts come first so that they
// take part in the step of their own frame.
void CObjectSceneRunner::Step() {
    IDirect3DDevice8* device = m->device ? graph.m_lpDevice : nullptr;
    for (const SObjectSceneBlast& b : m->scene.blasts)
        if (b.frame == m->frame) Explode(b);
    const float dt = m->scene.dt;
    m->world->Run(dt);
    m->List().Run(dt);
    m->world->GetPhysEngine()->Run(dt);
    m->time += dt;
    if (device) {
        // Every object draws, seen or not, so any draw that reaches the simulation shows.
        device->BeginScene();
        m->List().CheckVisibility(true);
        m->List().Render();
        for (CGameObj* o : m->All()) {
            o->Draw();
            o->DrawEffect(0);
            o->DrawEffect(1);
        }
        device->EndScene();
    }
    if (m->sound) m->sound->Commit();
    // Comes after the clock has moved on, so events carry the time at the end of their step: with
    // a dt of 0.02 those of the first step read 0.020.
    m->Observe(true);
    m->hashed = false;
    ++m->frame;
}

// Compares with managerId, the same id that events print as the category; upper and lower case
// differ.
int CObjectSceneRunner::Count(const char* category) const {
    int n = 0;
    for (CGameObj* o : m->All()) n += std::strcmp(o->managerId.szID, category) == 0 ? 1 : 0;
    return n;
}

// Differs from Report in that it computes no hash, and so takes no number from the C runtime's
// generator.
std::string CObjectSceneRunner::ObjectLines() const {
    std::string out;
    for (CGameObj* o : m->All()) {
        const D3DXVECTOR3& p = o->GetPosition();
        out += Format("object %s %s %.2f %.2f %.2f\n", SState::NameOf(o).c_str(), o->managerId.szID, p.x, p.y, p.z);
    }
    return out;
}

void CObjectSceneRunner::PreDrawObjects() {
    for (CGameObj* o : m->All()) o->PreDraw();
}

void CObjectSceneRunner::DrawObjects() {
    for (CGameObj* o : m->All()) o->Draw();
}

// Counts only on the runner's own recording device; with an external one the answer is 0.
int CObjectSceneRunner::DrawCalls() const {
    return m->device && graph.m_lpDevice ? platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls : 0;
}

// Folds the world time, each object's ids and matrix, and the state of two random generators into
// one number. The order of the object list counts as well as the contents, and matrices go in bit
// for bit, so tiny float differences matter. Health and trap states are not included.
std::uint64_t CObjectSceneRunner::Hash() const {
    // The stored value does more than save time: computing it takes a number from the C runtime's
    // generator, so a second computation in the same frame would give another hash. Step clears
    // the flag once the state has moved on.
    if (m->hashed) return m->hash;
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&m->world->m_fWorldTime, sizeof(float));
    for (CGameObj* o : m->All()) {
        mix(o->managerId.szID, std::strlen(o->managerId.szID));
        mix(o->nameId.szID, std::strlen(o->nameId.szID));
        mix(o->recordId.szID, std::strlen(o->recordId.szID));
        mix(&o->transform.matrix, sizeof(o->transform.matrix));
    }
    const std::uint32_t seed = GetRandom()->GetSeed();
    mix(&seed, sizeof(seed));
    // The C runtime generator's next value tells its state (hashing takes it once more, alike
    // in every run).
    const int crt = CrtRand();
    mix(&crt, sizeof(crt));
    m->hashed = true;
    m->hash = h;
    return h;
}

// Lists the events in the order they were logged, then where each object stands now, then the
// hash. Through Hash it can advance the C runtime's generator, so calling it between steps can
// alter the rest of a run.
std::string CObjectSceneRunner::Report() const {
    std::string out;
    for (const std::string& e : m->events) out += e + "\n";
    char line[160];
    for (CGameObj* o : m->All()) {
        const D3DXVECTOR3& p = o->GetPosition();
        std::snprintf(line, sizeof(line), "%s %.2f %.2f %.2f\n", SState::NameOf(o).c_str(), p.x, p.y, p.z);
        out += line;
    }
    std::snprintf(line, sizeof(line), "hash %016llx\n", static_cast<unsigned long long>(Hash()));
    return out + line;
}
