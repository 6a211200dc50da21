#pragma once
// Values of the tools' scene files (velkor-phys, velkor-objects): "key = value" lines whose
// values are whole numbers or whitespace-separated finite numbers, all of the text.
#include <string>
#include <vector>

#include "platform/d3dx8/D3DXMath.h"

namespace scenetext {

std::string Trim(const std::string& s);
// False for an empty text, a word that is not a number, or a number that is not finite.
bool Numbers(const std::string& text, std::vector<float>& out);
bool One(const std::string& text, float& out);
bool Vector(const std::string& text, D3DXVECTOR3& out);
// A whole number within low..high.
bool Whole(const std::string& text, long low, long high, long& out);
bool Whole(const std::string& text, int low, int high, int& out);

}  // namespace scenetext
