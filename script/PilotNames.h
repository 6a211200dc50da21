#pragma once
// Made-up call signs for computer pilots and unnamed gliders ("OW-FRARD", "TORALF"): a
// syllable pattern picked by weight, then one letter group of each of its classes, no group
// starting with the letter the name so far ends with. Draws from CrtRand.
#include <string>

class ITextDB;

// Writes a zero-terminated name of at most 8 letters into out (at least 9 bytes). The
// context and the last argument are not used.
void GenerateRandomName(const void* context, char* out, int reserved);

// A game's data may give its own letter groups, so that its pilots' names read in its own
// language: eight classes of 13 groups of one to three letters. False, and the groups in use
// kept, when a class is not exactly that.
bool SetPilotNameGroups(const std::string (&classes)[8]);
// The groups from the texts "PILOTNAME_GROUPS_1" to "_8" (groups separated by blanks); false
// and nothing changed when a text is missing or a class is malformed.
bool LoadPilotNameGroups(ITextDB& texts);
// Back to the built-in groups.
void ResetPilotNameGroups();
