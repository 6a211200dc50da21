// velkor-data: the sample data builder.
//
//   velkor-data BASEFOLDER              writes a complete base folder (Data tree, cfg.ini,
//                                       DICode.ini, record database, landscape, sample pack)
//   velkor-data --dump DATABASE [TABLE] prints the tables of a record database (the path of
//                                       its data file), one record a line
//   velkor-data --dump-records FILE [--key HEX]
//                                       prints a "records.rec" table by table
//   velkor-data --dump-profile FILE     prints a profile's fields
//   velkor-data --dump-game-records FILE  prints the legacy record tables of an archive
//   velkor-data --dump-roads ARCHIVE    prints the road of a track archive
//   velkor-data --dump-objects ARCHIVE  prints the object block of a track archive
//   velkor-data --dump-replay FILE [--frames]  prints a replay: its head, frames and records
//   velkor-data --dump-configs BASEFOLDER  prints each configuration's six ratings, then the
//                                       maxima
//   velkor-data --dump-mech FILE        prints a saved mech with its equipment
//   velkor-data --dump-model FILE       prints a composite model file: version, one line per
//                                       part (index, name, kind, counts), its radius
//   velkor-data --dump-radar-map FILE [--tile TX TY OUT.bmp]  prints a radar map's header
//                                       and one line per tile (zero or data); --tile writes
//                                       that tile decoded
//   velkor-data --legacy-colours        prints "kind K state S RRGGBB" for each legacy sprite
//                                       cell of the sample atlases (picture probes)
//
// The same input always gives the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "game/ReplayFile.h"
#include "tools/lib/EquipmentDump.h"
#include "tools/lib/GameRecordsDump.h"
#include "tools/lib/PlayerFiles.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLegacyMenus.h"
#include "tools/lib/SampleModels.h"
#include "tools/lib/SampleTrack.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-data BASEFOLDER\n"
                 "       velkor-data --dump DATABASE [TABLE]\n"
                 "       velkor-data --dump-records FILE [--key HEX]\n"
                 "       velkor-data --dump-profile FILE\n"
                 "       velkor-data --dump-game-records FILE\n"
                 "       velkor-data --dump-roads ARCHIVE\n"
                 "       velkor-data --dump-objects ARCHIVE\n"
                 "       velkor-data --dump-replay FILE [--frames]\n"
                 "       velkor-data --dump-model FILE\n"
                 "       velkor-data --dump-configs BASEFOLDER\n"
                 "       velkor-data --dump-mech FILE\n"
                 "       velkor-data --dump-radar-map FILE [--tile TX TY OUT.bmp]\n"
                 "       velkor-data --legacy-colours\n");
    return 2;
}

// A tile number: digits only, within the largest map.
bool TileNumber(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 1 << 14) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "--dump-configs") == 0 || std::strcmp(argv[1], "--dump-mech") == 0)) {
        std::string error;
        const bool configs = std::strcmp(argv[1], "--dump-configs") == 0;
        if (!(configs ? equipdump::DumpConfigs(argv[2], std::cout, &error)
                      : equipdump::DumpMech(argv[2], std::cout, &error))) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--dump-radar-map") == 0) {
        const bool tile = argc == 7 && std::strcmp(argv[3], "--tile") == 0;
        if (argc != 3 && !tile) return Usage();
        std::string error;
        int tx = -1, ty = -1;
        if (tile && (!TileNumber(argv[4], &tx) || !TileNumber(argv[5], &ty))) return Usage();
        if (!sampledata::DumpRadarMap(argv[2], tx, ty, tile ? argv[6] : "", std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump-model") == 0) {
        std::string error;
        if (!sampledata::DumpModel(argv[2], std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--dump-replay") == 0) {
        const bool frames = argc == 4 && std::strcmp(argv[3], "--frames") == 0;
        if (argc == 4 && !frames) return Usage();
        std::string error;
        if (!replay::DumpReplay(argv[2], frames, std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump-objects") == 0) {
        std::string error;
        if (!sampletrack::DumpObjects(argv[2], std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump-roads") == 0) {
        std::string error;
        if (!sampletrack::DumpRoads(argv[2], std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--dump-records") == 0) {
        const char* key = nullptr;
        if (argc == 5 && std::strcmp(argv[3], "--key") == 0) key = argv[4];
        else if (argc != 3) return Usage();
        std::string error;
        if (!sampledata::DumpRecords(argv[2], key, std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--legacy-colours") == 0) {
        for (int kind = 1; kind <= 95; ++kind)
            for (int state = 0; state < 5; ++state)
                if (const std::uint32_t c = sampledata::LegacySpriteColour(kind, state))
                    std::printf("kind %d state %d %06X\n", kind, state, c & 0xFFFFFFu);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump-game-records") == 0) {
        std::string error;
        if (!sampledata::DumpGameRecords(argv[2], std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump-profile") == 0) {
        std::string error;
        if (!sampledata::DumpProfile(argv[2], std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--dump") == 0) {
        if (argc > 4) return Usage();
        std::string error;
        if (!sampledata::DumpDataBase(argv[2], argc == 4 ? argv[3] : nullptr, std::cout, &error)) {
            std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == 0) return Usage();
    std::string error;
    if (!sampledata::WriteSampleBase(argv[1], &error)) {
        std::fprintf(stderr, "velkor-data: %s\n", error.c_str());
        return 1;
    }
    std::printf("Sample data written below %s\n", argv[1]);
    return 0;
}
