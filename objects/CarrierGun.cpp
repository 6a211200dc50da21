// The gun stand-in's shot rhythm.
#include "objects/CarrierGun.h"

// Reload and shot effect start over with the record, so a newly typed gun can fire at once.
void CCarrierGun::Assign(const SNameID& gunRecord) {
    type = gunRecord;
    hasType = gunRecord.szID[0] != '\0';
    reload = 0.0f;
    postShotFrames = 0;
}

void CCarrierGun::Run(float dt) {
    // May end below zero, which Fire treats as ready, just like zero.
    if (reload > 0.0f) reload -= dt;
    if (postShotFrames > 0) --postShotFrames;
}

bool CCarrierGun::Fire(const D3DXMATRIX&, const D3DXMATRIX&, const D3DXVECTOR3& direction, CGameObj*, float) {
    if (!hasType || reload > 0.0f) return false;
    reload = kStandInReload;
    postShotFrames = 2;
    ++shots;
    lastDirection = direction;
    return true;
}
