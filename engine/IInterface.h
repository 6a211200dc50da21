#pragma once
// IInterface: the root of every component that the interface registry creates
// (engine/InterfaceRegistry.h). Components are destroyed only through the virtual destructor.
#include "engine/NameID.h"

class IInterface {
public:
    virtual ~IInterface() = default;
    // The component's id: "IGUID_" followed by the interface or class name, index -2
    // (build it with MakeGUID).
    virtual SNameID GetGUID() = 0;
    // The size of the object in bytes.
    virtual int GetObjectSize() = 0;
};
