// OpenGL back end (placeholder until the GL pipeline lands).
#include "platform/d3d8/D3DDevice.h"

namespace platform::d3d8 {

std::unique_ptr<IRenderBackend> CreateGLBackend(CD3DDevice8*, SDL_Window*, std::string* error) {
    if (error) *error = "no OpenGL back end in this build";
    return nullptr;
}

}  // namespace platform::d3d8
