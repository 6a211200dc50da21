#pragma once
// The sample track archive "Data\Locs\track02.xqo" of "TRACK_02": its version entry, its music
// record, its road nodes (a closed circuit along the valley of the sample landscape, as the "Roads" block of
// the object block) and the road built from them ("XQS_ROADS"). Written deterministically.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/SampleLocation.h"
#include "track/RoadUtils.h"

class CMemoryStream;
class DataBase;

namespace sampletrack {

constexpr const char* kFileName = "track02.xqo";
constexpr int kArchiveVersion = 17;
constexpr int kRoadNodes = 64;
// Placed objects stand at stations, twentieths of the lap (a station's node: station x kRoadNodes / 20).
constexpr int kStations = 20;
// The record of the table "Roads" that every node names but the tunnel's.
constexpr const char* kRoadNodeRecord = "ROAD_NODE";
// Nodes kTunnelNode and the next dress their segments with a stone tunnel arch (solid: it
// stops a glider) on a stretch where nothing else stands.
constexpr const char* kRoadTunnelRecord = "ROAD_TUNNEL";
constexpr int kTunnelNode = 12;
constexpr int kTunnelNodes = 2;
constexpr const char* kTunnelModel = "MOD_TUNNEL_SAMPLE";
// The tunnel model's arch: a half circle over the road.
constexpr float kTunnelRadius = 110.0f;
constexpr const char* kRoadsCategory = "Roads";
// The other categories the sample track places, with the record each names.
constexpr const char* kStonesCategory = "Stones";
constexpr const char* kStoneRecord = "STONE_ROCK";
constexpr const char* kHelpersCategory = "Helpers";
constexpr const char* kHelperRecord = "HELPER_MARK";
constexpr const char* kBoundaryCategory = "Boundary";
constexpr const char* kBoundaryRecord = "BOUNDARY_POST";
// Boundary posts line both edges of every bend (a road node where the road turns by more than
// kBendTurn radians) and the fork's junctions, kBoundaryOut valley half-widths from the centre line.
constexpr float kBendTurn = 0.07f;
// And a short fence of kStationPosts stands at the track's boundary station.
constexpr int kStationPosts = 4;
constexpr float kBoundaryOut = 0.6f;
// At most this far from the centre line: inside the 75 units the rim keeps clear of the road.
constexpr float kBoundaryOutMost = 70.0f;
// The first bend's posts stand this many times their model's height (a 4-unit post, a 7-unit wall
// band): from the grid, some 700-1000 units short of it, a person must see where the road turns,
// and at the plain size the bend's fence was a row of dots two pixels high at the horizon.
constexpr float kFirstBendPostScale = 8.0f;
// Their record: the same post of MAT_GHOST (no bounce, no friction), so a glider that brushes
// the tall post slides off it. Gliders still meet it, as every material: that is why the posts
// grow upwards only, for grown every way they stood where gliders ride and moved the races.
constexpr const char* kBoundaryMarkRecord = "BOUNDARY_MARK";
constexpr const char* kLampsCategory = "Lamps";
// Lamp records: a point lamp, a turning spot lamp and a pulsing beacon.
constexpr const char* kLampPointRecord = "LAMP_POINT";
constexpr const char* kLampSpotRecord = "LAMP_SPOT";
constexpr const char* kLampPulseRecord = "LAMP_PULSE";
constexpr int kLamps = 6;
// Explosion types (table "Explosions") and the debris they throw (table "Splinter").
constexpr const char* kExploRespawn = "EXP_BONUS_RESPAWN";
constexpr const char* kExploPickup = "EXP_BONUS_PICKUP";
constexpr const char* kExploBlast = "EXP_BLAST";
constexpr const char* kSplinterRecord = "SPLINTER_ROCK";
// The rest of the categories, one or a few of each beside the racing line.
constexpr const char* kBonusCategory = "Bonus";
constexpr int kBonusTypes = 7;  // one bonus of each type 1..7
extern const char* const kBonusRecords[kBonusTypes];
constexpr const char* kTrapCategory = "Trap";
constexpr const char* kTrapRecord = "TRAP_TURRET";
constexpr const char* kTrapGun = "GUN_TRAP";  // a record of the sample guns (SampleEquipment.h)
constexpr const char* kCelestialCategory = "Celestial";
constexpr const char* kCelestialRecord = "CELESTIAL_EYE";
constexpr const char* kMoveTrapCategory = "MoveTrap";
constexpr const char* kMoveTrapSlide = "MOVETRAP_SLIDE";
constexpr const char* kMoveTrapSwing = "MOVETRAP_SWING";
constexpr const char* kMoveTrapRock = "MOVETRAP_ROCK";
constexpr const char* kSpeedTrialCategory = "SpeedTrial";
constexpr const char* kSpeedPadPush = "SPEED_PAD_PUSH";
constexpr const char* kSpeedPadRise = "SPEED_PAD_RISE";
constexpr const char* kAnomalyCategory = "Anomal";
constexpr const char* kAnomalyRecord = "ANOMALY_VORTEX";
constexpr const char* kSoundZoneCategory = "SoundZone";
constexpr const char* kSoundZoneRecord = "SOUNDZONE_LAKE";
constexpr const char* kSoundZoneSound = "SND_AMB_LAKE";
constexpr const char* kCoversCategory = "Covers";
constexpr const char* kCoverRecord = "COVER_MARK";
constexpr const char* kReplayCameraCategory = "ReplayCamera";
constexpr const char* kCameraPostRecord = "CAMERA_POST";
constexpr const char* kCameraLookRecord = "CAMERA_LOOK";
// A track's following camera: the look of CAMERA_LOOK, closer in on the glider it follows.
constexpr const char* kCameraFollowRecord = "CAMERA_FOLLOW";
// A checkpoint gate of the championship: two helper marks across the road at a station, the
// race's set-up judging the player between them (the track's only gate, number 1).
constexpr const char* kCheckpointLeft = "CHECKPOINT_1_LEFT";
constexpr const char* kCheckpointRight = "CHECKPOINT_1_RIGHT";
constexpr int kCheckpointStation = 2;
constexpr float kCheckpointHalfWidth = 35.0f;
// The replay camera the race's finish shows.
constexpr const char* kFinishCamera = "CAMERA_FINISH";
// A following camera ("CAMERA_NN") a station, and the finish's post.
constexpr int kReplayCameras = kStations + 1;
// The replays cut to the camera nearest the glider and keep it until another one is nearer, so
// a camera must see the road wherever it is the nearest: no farther than this, and over every
// rise and tunnel arch between.
constexpr float kCameraReach = 450.0f;
// Things: no category of the game engine places them, so the table is there for a category
// that would; the track holds none.
constexpr const char* kThingsTable = "Things";
constexpr const char* kThingCrate = "THING_CRATE";
constexpr const char* kThingWreck = "THING_WRECK";
// Every category the object block holds, in its order.
constexpr const char* kBlockCategories[] = {kRoadsCategory,     kStonesCategory,    kHelpersCategory,
                                            kLampsCategory,     kBonusCategory,     kTrapCategory,
                                            kCelestialCategory, kMoveTrapCategory,  kSpeedTrialCategory,
                                            kAnomalyCategory,   kSoundZoneCategory, kCoversCategory,
                                            kReplayCameraCategory, kBoundaryCategory};
// The default music of the track's music record.
constexpr const char* kTrackMusic = "MUS_TRACK_02";

// One placed object of a track: at a station (beside node station x kRoadNodes / kStations),
// out units to the right of the racing line, along units on and up above the ground; a station
// of -1 places it at (out, along, up) itself. A replay camera looks at the node of its target station.
struct SPlaceRow {
    const char* category;
    std::string name;
    const char* record;
    int station;
    float out, along, up;
    int target = 0;
};
// Everything of a sample track's archive: its landscape, music, tunnels, objects and cameras.
// A timed ambient sound of the track's music record.
struct SAmbientDef {
    const char* sound;
    float interval, length;  // mean seconds between starts, mean length (0: the sound's own)
    std::uint8_t looped;
    std::int32_t fromHour, toHour;
};

struct STrackDef {
    const char* id;        // the track list's section
    const char* stem;      // the files "<stem>.xqp", ".xqo", ".xqm"
    const sampleloc::SLandDef* land;
    const char* music;
    std::vector<std::pair<int, int>> tunnels;  // first node, node count
    std::vector<SPlaceRow> objects;            // in their categories' order
    int boundaryStation = 1;
    std::vector<SAmbientDef> ambient;
};
const STrackDef& LakesideTrack();

// A run of bonuses, one of each type 1..7 every 25 units on the racing line from a station on,
// named BONUS_<first>.. BONUS_<first + 6>. They hover at the height the gliders ride over the
// road and are placed kBonusScale times their model's size: the pick-up reaches twice a bonus's
// radius beyond a glider's, so a glider passing over the road's middle drives through them.
constexpr float kBonusLift = 12.0f;
constexpr float kBonusScale = 3.0f;
void AddBonusRun(STrackDef& track, int station, int first);
// The finish stage's fixed view: a post past the line beside the road, looking back down the
// road the gliders come in on, so that they cross the line towards it and pass it.
void AddFinishCamera(STrackDef& track);

// Turns a replay camera at p to look at target, up being z. The axes (right, up, view) go into
// the columns, the race camera's form: the race and the menus take a camera's transform as it
// stands, and read its view from the third column.
void AimCamera(SObjectPlacement& camera, const D3DXVECTOR3& p, const D3DXVECTOR3& target);

// Points along the road's way every step units (the loop and the fork), at the height a glider
// rides, and as many spread units to each side; those under a tunnel's arch are marked.
struct SRoadSample {
    D3DXVECTOR3 p;
    bool tunnel;
};
std::vector<SRoadSample> RoadSamples(const STrackDef& track, float step, float spread = 0.0f);
// Whether nothing stands between a camera at from and a glider at to: the ground nor a tunnel arch.
bool CameraSees(const STrackDef& track, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
// The following cameras: one beside each station, moved (nearer first and low first) until it
// sees every open road point it is the nearest camera to.
std::vector<SObjectPlacement> BuildReplayCameras(const STrackDef& track);

// The nodes: START (links to the next and the previous node), the rest round the valley,
// FINISH without links at START's position, then the fork's way (its ends link to the junctions).
std::vector<NRoadUtils::SLinkNode> BuildRoadNodes(const STrackDef& track = LakesideTrack());
// The objects of a category placed beside the racing line (every category of the block but
// the link-node ones "Roads" and "Boundary"); none for another category.
std::vector<SObjectPlacement> BuildPlacedObjects(const char* category);
std::vector<SObjectPlacement> BuildPlacedObjects(const STrackDef& track, const char* category);
// A chain of boundary posts along the first stretch, each linked to its neighbours.
std::vector<NRoadUtils::SLinkNode> BuildBoundaryPosts(const STrackDef& track = LakesideTrack());
// The object block ("XQS_OBJECTS"): one block per entry of kBlockCategories, "Roads" first.
void SaveObjectBlock(CMemoryStream& stream, const std::vector<NRoadUtils::SLinkNode>& nodes,
                     const STrackDef& track = LakesideTrack());
// The "Roads" block of an object block: its nodes. False with a message when it has none or
// the block is damaged.
bool ReadRoadNodes(CMemoryStream& objects, std::vector<NRoadUtils::SLinkNode>& nodes, std::string* error);

// The tables of the bonuses, traps, moving traps, pads, anomaly, sound zone, cover, replay
// cameras and things, into a record database being written.
bool WriteTrackObjectTables(DataBase& store);

// The object block of an archive's "XQS_OBJECTS" entry as text: "version V", then per block
// "category NAME entries N" and per entry "NAME RECORD X Y Z" (%.2f), link nodes ("Roads",
// "Boundary") followed by " links I,J" (" links -" without links). False with a message, after
// the lines read so far, when the entry cannot be read or a block is damaged.
bool DumpObjects(const std::string& archivePath, std::ostream& out, std::string* error);

// The road of an archive's "XQS_ROADS" entry as text: "sectors N", one line per sector,
// "length L", "correct yes|no". False with a message when the entry cannot be read.
bool DumpRoads(const std::string& archivePath, std::ostream& out, std::string* error);

}  // namespace sampletrack

// Writes the track archive below the base folder.
bool WriteSampleTrack(const std::filesystem::path& baseFolder);
bool WriteSampleTrack(const std::filesystem::path& baseFolder, const sampletrack::STrackDef& track);
// Writes the table of every category the sample track places (the records it names),
// "Explosions" (the bonus respawn and pickup, a blast using every stage kind, and the types the
// Materials table names), "Splinter" and "Things" into the base folder's database.
bool WriteSampleRoadTable(const std::filesystem::path& baseFolder);
