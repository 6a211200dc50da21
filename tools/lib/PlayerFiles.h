#pragma once
// Readers of the player's files for velkor-data: the record tables ("records.rec") and
// profiles (".acc"), printed as text. Both read exactly as the game does.
#include <filesystem>
#include <iosfwd>
#include <string>

#include "game/Records.h"

namespace sampledata {

// One line per table ("table NAME: N records", or "table NAME: damaged, read as empty"),
// then one line per record. keyHex null: the default seal key. False (error set) when the
// file is not a readable archive or the key is not hex.
bool DumpRecords(const std::string& path, const char* keyHex, std::ostream& out, std::string* error);
// The profile's fields, one per line. False when the file holds no readable profile.
bool DumpProfile(const std::string& path, std::ostream& out, std::string* error);

// The record lines of DumpRecords (also velkor-records').
void PrintChampionship(std::ostream& out, int difficulty, int place, const SChampionshipRecord& r);
void PrintTrack(std::ostream& out, int difficulty, const std::string& track, int category, int place,
                const STrackRecord& r);

// Writes "Data\Locs\tracks.ini", the track list of the sample tracks.
bool WriteSampleTrackList(const std::filesystem::path& base);

}  // namespace sampledata
