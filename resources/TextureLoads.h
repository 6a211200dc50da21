#pragma once
// A program that draws nothing (a headless race) holds the texture manager's loads: a requested
// texture is refused (its slot fails, never retried) instead of read, decoded and kept for no
// picture. Nothing the simulation decides reads a texture. Fonts make their atlases themselves.
void HoldTextureLoads(bool hold);
bool TextureLoadsHeld();
