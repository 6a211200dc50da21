// libFuzzer target: JPEG files through the image loader.
#include <cstdint>

#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzImageBytes(data, size);
    return 0;
}
