#pragma once
// The sample models: composite files built from procedural meshes and particle systems and
// written through the engine's own Save, with their rows in the table "Models".
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

class CComplexObject;

namespace sampledata {

struct SSampleModel {
    const char* szID;    // key in the table "Models"
    const char* szFile;  // below the base folder, Windows separators
    std::unique_ptr<CComplexObject> (*pfnBuild)();
};

// Every sample model, in writing order.
const SSampleModel* GetSampleModels(int* count);
std::unique_ptr<CComplexObject> BuildSampleModel(const char* id);

// The files below Data\Models and the rows of the table "Models".
bool WriteSampleModels(const std::filesystem::path& base);

// Reads a composite file as the game does and prints its version, one line per part (index,
// name, kind; vertex and index counts of model parts) and "radius R". False with the reason
// for a damaged or truncated file.
bool DumpModel(const char* path, std::ostream& out, std::string* error);

}  // namespace sampledata
