/*
 * Frees the box tree here, where COBBTreeHandle's full type is included.
 */
#include "graphics/ComplexObject.h"

#include "graphics/OBBNode.h"

CComplexObject::~CComplexObject() { delete m_pOBBTree; }
