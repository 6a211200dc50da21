// libFuzzer target: an archive file from untrusted bytes, opened and every entry read.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/Archive.h"

// Each input is written to a file, since the archive opens by path; the path is static, so later
// inputs overwrite the same file. Every listed name then goes through a lookup, a whole read and a
// partial read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("arc");
    if (!WriteFuzzFile(path, data, size)) return 0;

    CArchive archive;
    if (archive.Open(path.c_str())) {
        std::vector<SNameID> names;
        for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(archive.GetEntry(i).name);
        CMemoryStream stream;
        for (const SNameID& name : names) {
            archive.IsEntry(name);
            archive.ReadEntry(name, stream);
            // EndEntry is called only after a BeginEntry that succeeded.
            if (archive.BeginEntry(name)) {
                std::uint8_t buffer[64];
                archive.Read(buffer, sizeof(buffer));
                archive.EndEntry();
            }
        }
    }
    archive.Close();
    return 0;
}
