#pragma once
// The C runtime's 15-bit generator that the game's formulas are written for
// ("rand() * n / 32767"): seed = seed * 214013 + 2531011, value = (seed >> 16) & 0x7FFF.
// Separate from libc's rand() and from CRandom; each thread has its own seed, starting at 1.
constexpr int CRT_RAND_MAX = 32767;

int CrtRand();
void CrtSRand(unsigned int seed);
