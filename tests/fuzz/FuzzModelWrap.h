#pragma once
// Wraps a model or particle block in a one-part composite file, as the game stores them.
#include <cstdint>
#include <cstring>
#include <string>

inline std::string WrapInComposite(int type, const std::uint8_t* data, size_t size) {
    std::string file(68 + 196, '\0');
    const std::int32_t head[2] = {1, 257};
    std::memcpy(&file[0], head, sizeof(head));
    std::memcpy(&file[68], &type, 4);
    std::memcpy(&file[72], "PART", 4);
    file.append(reinterpret_cast<const char*>(data), size);
    return file;
}
