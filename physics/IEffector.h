#pragma once
// IEffector: something that acts on bodies once per physics sub-step, before gravity and
// integration (hover lift, force fields, springs, water). The engine owns its effectors.
#include "engine/IInterface.h"

class IPhysEngine;

class IEffector : public IInterface {
public:
    virtual void Run(float dt, IPhysEngine* engine) = 0;
};
