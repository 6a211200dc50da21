/*
 * Turns the text of scene values into floats, vectors and whole numbers, and rejects a value
 * unless all of its text parses. Numbers() splits and checks the words; One() and Vector() add a
 * required count of one or three. One(), Vector() and Whole() change their result only on success.
 */
#include "tools/lib/SceneText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace scenetext {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool Numbers(const std::string& text, std::vector<float>& out) {
    out.clear();
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(word.c_str(), &end);
        // strtof must use up the whole word: "1.5m" stops at the m and fails. out then still holds
        // the numbers before it.
        if (errno != 0 || end == word.c_str() || *end != '\0' || !std::isfinite(v)) return false;
        out.push_back(v);
    }
    return !out.empty();
}

bool One(const std::string& text, float& out) {
    std::vector<float> v;
    if (!Numbers(text, v) || v.size() != 1) return false;
    out = v[0];
    return true;
}

bool Vector(const std::string& text, D3DXVECTOR3& out) {
    std::vector<float> v;
    if (!Numbers(text, v) || v.size() != 3) return false;
    out = D3DXVECTOR3(v[0], v[1], v[2]);
    return true;
}

bool Whole(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A blank after the digits fails, while one before them passes, since strtol skips it.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool Whole(const std::string& text, int low, int high, int& out) {
    long v = 0;
    if (!Whole(text, static_cast<long>(low), static_cast<long>(high), v)) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace scenetext
