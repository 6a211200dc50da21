#pragma once
// The sample music: pieces written from notes (a bass line, a chord pad, a lead melody and a
// beat, over a verse and a chorus of chord changes), one per music id, rendered and encoded
// as Ogg Vorbis, the same bytes on every run. A track's row names its music id; the piece of
// that id comes from this table.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/SoundWriter.h"

namespace sampledata {

enum class ELead { Square, Saw, Bell };
enum class EBeat { FourOnTheFloor, Backbeat, HalfTime };

struct SMusicPiece {
    const char* szID;    // the music id ("MUS_TRACK_02")
    const char* szFile;  // below the base folder
    int iSerial;         // the Ogg stream's serial number
    double fTempo;       // beats a minute
    int iRoot;           // MIDI note of the key's root
    bool bMinor;
    int aVerse[8];   // a chord a bar, as degrees of the scale (0 = the root's triad)
    int aChorus[8];
    ELead eLead;
    EBeat eBeat;
    int iBars;  // multiples of 8: verse, chorus, verse, chorus, each with its own melody
    std::uint32_t uSeed;  // the melody's
};

const std::vector<SMusicPiece>& MusicPieces();
// Null for an id without a piece.
const SMusicPiece* FindMusicPiece(const char* id);

// 44.1 kHz stereo; its end runs into its start, so a looped piece plays on without a seam.
SSignal RenderMusicPiece(const SMusicPiece& piece);

// Writes the piece of the id below the base folder; `file` gets its path as the table
// "Music" names it ("Data\Music\track02.ogg"). False for an unknown id or a failed write.
bool WriteMusicPiece(const std::filesystem::path& base, const char* id, std::string& file);

}  // namespace sampledata
