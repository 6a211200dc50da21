#pragma once
// Made-up call signs for computer pilots and unnamed gliders ("OW-FRARD", "TORALF"): a
// syllable pattern picked by weight, then one letter group of each of its classes, no group
// starting with the letter the name so far ends with. Draws from CrtRand.

// Writes a zero-terminated name of at most 8 letters into out (at least 9 bytes). The
// context and the last argument are not used.
void GenerateRandomName(const void* context, char* out, int reserved);
