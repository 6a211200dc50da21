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
// The default music of the track's music record.
constexpr const char* kTrackMusic = "MUS_TRACK_02";

// The nodes: START (links to the next and the previous node), 19 more round the valley, and
// FINISH without links at START's position.
std::vector<NRoadUtils::SLinkNode> BuildRoadNodes();
// The object block ("XQS_OBJECTS") holding only the "Roads" block.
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
// Writes the table "Roads" (the record the road nodes name) into the base folder's database.
bool WriteSampleRoadTable(const std::filesystem::path& baseFolder);
