#pragma once
// CTransform: the placement record of every body, game object, camera, force field and
// effect: an orientation and translation matrix kept together with its position.
#include "platform/d3dx8/D3DXMath.h"

class CTransform {
public:
    D3DXMATRIX matrix;     // orientation rows 0-2, translation row 3
    D3DXVECTOR3 position;  // equal to the translation row for every writer that goes through
                           // SetPosition / SetMatrix(.., true)
    // Carried for the record's owners (bodies keep derived placement data here); the
    // record's own operations never read them.
    D3DXVECTOR3 forward;
    D3DXVECTOR3 up;
    D3DXVECTOR3 right;

    // The base basis (x negated, y and z exchanged) at the origin.
    CTransform();
    virtual ~CTransform() = default;
    CTransform(const CTransform&) = default;
    CTransform& operator=(const CTransform&) = default;

    // position = p and the translation row = p.
    virtual void SetPosition(const D3DXVECTOR3& p);
    // Copies the 16 elements; with takePosition the position follows the translation row,
    // otherwise it keeps its old value.
    virtual void SetMatrix(const float m[16], bool takePosition);
};

// The target takes the source's orientation rows, and its position through SetPosition.
void AssignTransform(CTransform& target, const CTransform& source);
// Whole copies: matrix, position and the three carried vectors. Our transforms come in one
// kind only, so a clone is a copy.
void CopyTransform(CTransform& target, const CTransform& source);
void CloneTransform(CTransform& target, const CTransform& source);

// Turns the record about its own z axis: matrix = Rz(-angle) x matrix (translation kept).
void RotateTransformZ(CTransform& record, float angle);
