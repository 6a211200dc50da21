#pragma once
// The sample track archive "Data\Locs\track02.xqo" of "TRACK_02": its version entry, its music
// record, its road nodes (a closed circuit along the valley of the sample landscape, as the "Roads" block of
// the object block) and the road built from them ("XQS_ROADS"). Written deterministically.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "track/RoadUtils.h"

class CMemoryStream;

namespace sampletrack {

constexpr const char* kFileName = "track02.xqo";
constexpr int kArchiveVersion = 17;
constexpr int kRoadNodes = 20;
// The record of the table "Roads" that every node names.
constexpr const char* kRoadNodeRecord = "ROAD_NODE";
constexpr const char* kRoadsCategory = "Roads";
// The other categories the sample track places, with the record each names.
constexpr const char* kStonesCategory = "Stones";
constexpr const char* kStoneRecord = "STONE_ROCK";
constexpr const char* kHelpersCategory = "Helpers";
constexpr const char* kHelperRecord = "HELPER_MARK";
constexpr const char* kBoundaryCategory = "Boundary";
constexpr const char* kBoundaryRecord = "BOUNDARY_POST";
constexpr int kBoundaryPosts = 4;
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
// The default music of the track's music record.
constexpr const char* kTrackMusic = "MUS_TRACK_02";

// The nodes: START (links to the next and the previous node), 19 more round the valley, and
// FINISH without links at START's position.
std::vector<NRoadUtils::SLinkNode> BuildRoadNodes();
// The objects of a category ("Stones", "Helpers", "Lamps") placed beside the racing line.
std::vector<SObjectPlacement> BuildPlacedObjects(const char* category);
// A chain of boundary posts along the first stretch, each linked to its neighbours.
std::vector<NRoadUtils::SLinkNode> BuildBoundaryPosts();
// The object block ("XQS_OBJECTS"): the "Roads" block first, then "Stones", "Helpers",
// "Lamps" and "Boundary".
void SaveObjectBlock(CMemoryStream& stream, const std::vector<NRoadUtils::SLinkNode>& nodes);
// The "Roads" block of an object block: its nodes. False with a message when it has none or
// the block is damaged.
bool ReadRoadNodes(CMemoryStream& objects, std::vector<NRoadUtils::SLinkNode>& nodes, std::string* error);

// The road of an archive's "XQS_ROADS" entry as text: "sectors N", one line per sector,
// "length L", "correct yes|no". False with a message when the entry cannot be read.
bool DumpRoads(const std::string& archivePath, std::ostream& out, std::string* error);

}  // namespace sampletrack

// Writes the track archive below the base folder.
bool WriteSampleTrack(const std::filesystem::path& baseFolder);
// Writes the tables "Roads", "Stones", "Helpers", "Boundary" and "Lamps" (the records the
// sample track names), "Explosions" (the bonus respawn and pickup, a blast using every stage
// kind, and the types the Materials table names) and "Splinter" into the base folder's database.
bool WriteSampleRoadTable(const std::filesystem::path& baseFolder);
