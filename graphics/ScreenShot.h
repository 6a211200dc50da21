#pragma once
// Screenshots of the back buffer (Print Screen) and the BMP writer.
#include "platform/WinTypes.h"

// Writes a 32-bit or 24-bit pixel block (rows as given, not padded) as an uncompressed BMP:
// the 14-byte file header, the 40-byte information header, the pixels. Rows are stored as the
// block holds them, so a block whose first row is the bottom of the picture reads upright.
// A file that cannot be created is logged ("Can`t create file %s") and skipped. The old file
// of that name stays until the new one is complete.
void WriteBmpFile(const char* path, int width, int height, const void* pixels, int bytesPerPixel);

// Writes the back buffer to "SCREENS\devozavozizi_%d.bmp" with the first number whose file
// does not exist, creating the folder below the current folder when needed.
void SaveScreenShotBmp();
