// CMech: the participant record the world keeps (its stream form is the mech's own class's).
#include "objects/Mech.h"

#include "engine/MemoryStream.h"

CMech::CMech() = default;

CMech::~CMech() { delete m_pEqp; }

void CMech::CreateMechEqp() { SetMechEqp(new CMechEqp()); }

void CMech::SetMechEqp(CMechEqp* eqp) {
    if (eqp == m_pEqp) return;
    delete m_pEqp;
    m_pEqp = eqp;
}

void CMech::SaveToStream(CMemoryStream& stream) {
    stream.WriteValue(name);
    stream.WriteValue(displayName);
}

void CMech::LoadFromStream(CMemoryStream& stream) {
    stream.ReadChecked(name);
    stream.ReadChecked(displayName);
}
