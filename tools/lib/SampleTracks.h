#pragma once
// The sample tracks: the lakeside circuit "TRACK_02" (SampleTrack.h, SampleLocation.h), the canyon
// "TRACK_03", the night harbour "TRACK_04", the snowy pass "TRACK_05" and the desert "TRACK_06",
// each its own landscape, track archive, radar map, pictures for the track choice, music and
// texts, made by the same builders from its definition.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/SampleTrack.h"

namespace sampletracks {

// One track of the track list and the track choice.
struct SSampleTrack {
    const sampletrack::STrackDef* def;
    int laps;
    const char* weather;      // the default weather, a weather of its landscape
    const char* name;         // the track choice's caption
    const char* description;  // and its description
    std::uint32_t accent;     // the road's colour on its pictures
};

// The five, in the order of the track list and the championship.
const std::vector<SSampleTrack>& SampleTracks();
const sampletrack::STrackDef& CanyonTrack();
const sampletrack::STrackDef& NightTrack();
const sampletrack::STrackDef& PassTrack();
const sampletrack::STrackDef& DesertTrack();

// The radar map's colour of a landscape at a grid position (10 world units a pixel).
std::uint32_t RadarColour(const sampleloc::SLandDef& land, int x, int y);
// The picture ids a track's section names: "TEX_MAP_<ID>" (preview), "_LARGE" and "_DISABLE".
std::string PictureId(const char* trackId, const char* suffix);

// The track list "Data\Locs\tracks.ini": a section per track (file, laps, time flow, weather, pictures).
std::string TrackListText();

// The other tracks' landscapes and track archives (the lakeside's own rows write its own).
bool WriteSampleTrackFiles(const std::filesystem::path& base);
// Every track's pictures (table Textures), music (table Music), the other tracks' radar maps,
// and the night harbour's ambient sound zone (tables Sounds and SoundZone).
bool WriteSampleTrackArt(const std::filesystem::path& base);
// The tracks' names and descriptions in the text database.
bool WriteSampleTrackTexts(const std::filesystem::path& base);

}  // namespace sampletracks
