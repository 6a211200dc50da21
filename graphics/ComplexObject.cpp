#include "graphics/ComplexObject.h"

#include "physics/OBBNode.h"

CComplexObject::~CComplexObject() { delete m_pOBBTree; }
