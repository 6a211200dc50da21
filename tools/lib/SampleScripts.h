#pragma once
// Sample data of the scripts and texts: the text database, the script bindings and two
// compiled scripts, with the sources they are assembled from.
#include <filesystem>
#include <string>

namespace sampledata {

namespace fs = std::filesystem;

constexpr const char* kSampleTextFile = "SCRIPT\\VelkorTxt.dat";

// The championship script ("tournament.src", written loose as Data\Bin\tournament.src.bin)
// and the object-event script ("gates", packed as Data\Bin\gates.bin).
std::string TournamentSource();
std::string GatesSource();

bool WriteTextDatabase(const fs::path& base);    // SCRIPT\VelkorTxt.dat, table INFORMATION
bool WriteScriptBindings(const fs::path& base);  // DATA\CONFIG\objects.ini
bool WriteSampleScripts(const fs::path& base);   // the two compiled scripts

}  // namespace sampledata
