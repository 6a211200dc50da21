#include "graphics/TexShaderManager.h"

void TexShaderManager::CreatePrograms() {}
