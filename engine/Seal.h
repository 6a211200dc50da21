#pragma once
// Sealed blocks: a CRC-32 without final inversion and RC4 under the seal key, so that a
// stored record table cannot be read or changed by hand without notice.
//
//   offset 0      int32 L (plain)
//   offset 4      L payload bytes   } one RC4 keystream
//   offset 4 + L  CRC-32 of payload }
//
// The seal key is a setting: every writer and reader of one file must share it. The default
// comes from our own generator; SetSealKey replaces it (a shared record table keeps its own).
// The key is never logged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMemoryStream;

std::uint32_t Crc32(std::int32_t length, const void* data);
// Enciphers or deciphers in place (the same operation both ways).
void Rc4Crypt(std::int32_t keyLength, const std::uint8_t* key, std::int32_t dataLength, void* data);
void SealCrypt(std::int32_t dataLength, void* data);

// The sealed block of the source's first position bytes, replacing the destination.
void SealBlock(CMemoryStream& source, CMemoryStream& destination);
// Deciphers the block into the destination (position 0) and checks its checksum; false
// without deciphering when the source cannot hold L + 8 bytes.
bool UnsealBlock(CMemoryStream& source, CMemoryStream& destination);

// The seal key in use (256 bytes unless a setting gave another length, 1..256).
std::vector<std::uint8_t> GetSealKey();
void SetSealKey(const std::vector<std::uint8_t>& key);
// Back to the built-in default.
void ResetSealKey();
// Parses a key written as hex digits (1 to 256 bytes); false for anything else.
bool ParseSealKeyHex(const std::string& hex, std::vector<std::uint8_t>& key);
