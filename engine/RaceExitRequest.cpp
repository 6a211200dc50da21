/*
 * Keeps the single exit request in file-local storage; raising it again overwrites the earlier
 * code.
 */
#include "engine/RaceExitRequest.h"

namespace {
SRaceExitRequest s_Request;
}

SRaceExitRequest& GetRaceExitRequest() { return s_Request; }

void RaiseRaceExit(std::int32_t code) {
    s_Request.bRequested = true;
    s_Request.iCode = code;
}

void ClearRaceExit() { s_Request.bRequested = false; }
