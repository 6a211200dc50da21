// The equipment's file form (saves, replays) and net form (peers, the replay stream). Both
// come from outside: every count is checked against its capacity and the bytes left, and a
// damaged form is refused with a log line before anything is changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/equipment/MechEqp.h"

namespace {

// Holds one decoded item until the whole form has been checked, so a refusal halfway leaves the
// live equipment untouched.
struct SItemForm {
    bool active = false;
    SNameID id;
    float damage = 0.0f;
};

bool ReadItem(CMemoryStream& s, SItemForm& f) {
    // The flag is read as a byte and compared with 0, because a bool must not hold any bytes but
    // those of true and false. One item takes 41 bytes: 1 for the flag, 36 for the id and 4 for
    // the damage.
    std::uint8_t a = 0;
    if (!s.ReadChecked(a) || !s.ReadChecked(f.id) || !s.ReadChecked(f.damage)) return false;
    f.active = a != 0;
    return true;
}

void ApplyItem(CEquipment& e, const SItemForm& f) {
    e.active = f.active;
    e.Assign(f.id);
    float d = f.damage;
    // Damage goes in through AddDamage after the item is assigned; NaN and infinite values are
    // dropped.
    if (d != 0.0f && std::isfinite(d)) e.AddDamage(d);
}

void ApplyGlider(CGliderData& g, const SNameID& id, float damage) {
    g.Assign(id);
    if (damage != 0.0f && std::isfinite(damage)) g.AddDamage(damage);
}

}  // namespace

// The values carry no tags, so their order and widths must match LoadFromStream step by step.
void CMechEqp::SaveToStream(CMemoryStream& s) {
    XTRY
    s.WriteValue(std::int32_t{kFileVersion});
    s.WriteValue(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        // An empty place is written as a default item, so that the number of records equals the
        // count written before them.
        if (items[i]) items[i]->SaveToStream(s);
        else CEquipment().SaveToStream(s);
    }
    s.WriteValue(storedFactor);
    s.WriteValue(storedValue);
    s.WriteValue(halted);
    s.WriteValue(suspended);
    s.WriteValue(shieldEnergy);
    s.WriteValue(hullLeft);
    s.WriteValue(energy);
    s.WriteValue(configId);
    SMechEqp::SaveToStream(s, config);
    for (int i = 0; i < 5; ++i) FixedItem(i)->SaveToStream(s);
    // The base class form is named explicitly; the loader reads just an id and a damage value at
    // this point.
    gliderItem.CXqEqp::SaveToStream(s);
    s.WriteValue(ammoCount);
    for (int i = 0; i < ammoCount; ++i) {
        s.WriteValue(ammo[i].id);
        s.WriteValue(ammo[i].count);
    }
    s.WriteValue(cargo.money);
    const std::int32_t g = static_cast<std::int32_t>(cargo.goods.size());
    s.WriteValue(g);
    for (const SGoods& goods : cargo.goods) s.WriteValue(goods);
    for (const SDevice& d : devices) s.WriteValue(d);
    XCATCH("CMechEqp::SaveToStream")
}

bool CMechEqp::LoadFromStream(CMemoryStream& s) {
    XTRY
    auto refuse = [](const char* what) {
        g_Log.Error("CMechEqp::LoadFromStream damaged equipment form (%s) refused", what);
        return false;
    };
    std::int32_t version = 0, k = 0;
    // 41 is the size of one stored item, which lets ReadCount compare the count with the bytes
    // left: 3 items need 123.
    if (!s.ReadChecked(version) || !s.ReadCount(k, 41, kMaxItems)) return refuse("further items");
    std::unique_ptr<SItemForm[]> further(new SItemForm[kMaxItems]);
    for (int i = 0; i < k; ++i)
        if (!ReadItem(s, further[i])) return refuse("further items");
    float factor = 0, shieldE = 0, hull = 0, en = 0;
    std::int32_t value = 0;
    std::uint8_t h = 0, su = 0;
    SNameID cfgId;
    if (!s.ReadChecked(factor) || !s.ReadChecked(value) || !s.ReadChecked(h) || !s.ReadChecked(su) ||
        !s.ReadChecked(shieldE) || !s.ReadChecked(hull) || !s.ReadChecked(en) || !s.ReadChecked(cfgId))
        return refuse("state");
    // Starting from the current configuration lets any field that the reader does not set keep its
    // value.
    SMechEqp record = config;
    if (!SMechEqp::LoadFromStream(s, record)) return refuse("configuration record");
    SItemForm fixed[5];
    for (SItemForm& f : fixed)
        if (!ReadItem(s, f)) return refuse("items");
    SNameID gliderId;
    float gliderDamage = 0;
    if (!s.ReadChecked(gliderId) || !s.ReadChecked(gliderDamage)) return refuse("glider");
    std::int32_t a = 0;
    if (!s.ReadCount(a, 40, kMaxAmmo)) return refuse("ammunition");
    SAmmo readAmmo[kMaxAmmo];
    for (int i = 0; i < a; ++i)
        if (!s.ReadChecked(readAmmo[i].id) || !s.ReadChecked(readAmmo[i].count)) return refuse("ammunition");
    float money = 0;
    std::int32_t g = 0;
    if (!s.ReadChecked(money) || !s.ReadCount(g, 52, CGarbage::kMaxGoods)) return refuse("cargo");
    // The count has passed the kMaxGoods limit by now, so a damaged form cannot ask for a huge
    // allocation.
    std::vector<SGoods> goods(static_cast<std::size_t>(g));
    for (SGoods& e : goods) {
        if (!s.ReadChecked(&e, 52)) return refuse("cargo");
        // The raw bytes may lack a terminator, so one is forced. The stored index is replaced by
        // -2, so that just the text of the name is carried over.
        e.name.szID[31] = '\0';
        e.name.iID = -2;
    }
    SDevice dev[kDeviceCount];
    if (!s.ReadChecked(dev, static_cast<std::int32_t>(sizeof(dev)))) return refuse("devices");
    for (SDevice& d : dev) {
        // Item numbers start at 1, so k itself is valid: with 3 items, 3 passes and 4 is refused.
        if (d.item < 0 || d.item > k) return refuse("device item number");
        d.on = reinterpret_cast<const std::uint8_t&>(d.on) != 0;
    }
    // The whole form is sound: apply it.
    for (int i = itemCount; i < k; ++i) items[i] = new CEquipment();
    for (int i = k; i < itemCount; ++i) {
        delete items[i];
        items[i] = nullptr;
    }
    itemCount = k;
    for (int i = 0; i < k; ++i) ApplyItem(*items[i], further[i]);
    storedFactor = factor;
    storedValue = value;
    halted = h != 0;
    suspended = su != 0;
    shieldEnergy = shieldE;
    hullLeft = hull;
    energy = en;
    configId = cfgId;
    configId.iID = -2;
    config = record;
    for (int i = 0; i < 5; ++i) ApplyItem(*FixedItem(i), fixed[i]);
    ApplyGlider(gliderItem, gliderId, gliderDamage);
    ammoCount = a;
    for (int i = 0; i < a; ++i) ammo[i] = readAmmo[i];
    cargo.money = money;
    cargo.goods = std::move(goods);
    // The stored table is copied instead of calling FillDevices, which would switch the switchable
    // devices off and clear the timers.
    std::memcpy(devices, dev, sizeof(dev));
    return true;
    XCATCH("CMechEqp::LoadFromStream")
}

bool CMechEqp::PutNetBuffer(char* buffer, int size, int& position) {
    XTRY
    if (!buffer || position < 0 || size < position || size - position < NetSize()) {
        // NetSize grows with the ammunition: 3 entries need 2015 + 3 * 40 = 2135 bytes. kNetBase
        // has to change with any field added below.
        g_Log.Error("CMechEqp::PutNetBuffer buffer of %d bytes too small", size);
        return false;
    }
    CMemoryStream s(buffer + position, 0);
    s.WriteValue(configId);
    // Must come before config is written, since it copies the ids of the slots into config. It
    // also switches the switchable devices off on the sending side.
    UpdateDevices();
    s.WriteValue(config);
    s.WriteValue(ammoCount);
    for (int i = 0; i < ammoCount; ++i) {
        s.WriteValue(ammo[i].id);
        s.WriteValue(ammo[i].count);
    }
    for (int i = 0; i < 5; ++i) FixedItem(i)->SaveToStream(s);
    s.WriteValue(gliderItem.id);
    s.WriteValue(gliderItem.damage);
    s.WriteValue(storedFactor);
    s.WriteValue(halted);
    s.WriteValue(suspended);
    s.WriteValue(shieldEnergy);
    s.WriteValue(hullLeft);
    s.WriteValue(energy);
    position += s.GetPosition();
    return true;
    XCATCH("CMechEqp::PutNetBuffer")
}

bool CMechEqp::GetNetBuffer(const char* buffer, int size, int& position) {
    XTRY
    auto refuse = [](const char* what) {
        g_Log.Error("CMechEqp::GetNetBuffer damaged equipment message (%s) refused", what);
        return false;
    };
    if (!buffer || position < 0 || size < position) return refuse("position");
    CMemoryStream s;
    s.AttachRead(buffer + position, size - position);
    SNameID cfgId;
    SMechEqp record;
    if (!s.ReadChecked(cfgId) || !s.ReadChecked(&record, static_cast<std::int32_t>(sizeof(record))))
        return refuse("configuration");
    // The record was read as raw bytes, so its counts can hold any number and are checked before
    // other code uses them to loop over its arrays.
    if (record.equipmentCount < 0 || record.equipmentCount > SMechEqp::kMaxEquipment || record.missileKinds < 0 ||
        record.missileKinds > SMechEqp::kMissiles)
        return refuse("configuration counts");
    // Forced terminators keep later string reads inside their fields; the ids get -2 in place of
    // the sender's index.
    record.Name[sizeof(record.Name) - 1] = '\0';
    for (SNameID& id : record.ids) id.szID[31] = '\0', id.iID = -2;
    for (SNameID& id : record.equipment) id.szID[31] = '\0', id.iID = -2;
    for (SMechMissile& m : record.missiles) m.id.szID[31] = '\0', m.id.iID = -2;
    std::int32_t a = 0;
    if (!s.ReadCount(a, 40, kMaxAmmo)) return refuse("ammunition");
    SAmmo readAmmo[kMaxAmmo];
    for (int i = 0; i < a; ++i)
        if (!s.ReadChecked(readAmmo[i].id) || !s.ReadChecked(readAmmo[i].count)) return refuse("ammunition");
    SItemForm fixed[5];
    for (SItemForm& f : fixed)
        if (!ReadItem(s, f)) return refuse("items");
    SNameID gliderId;
    float gliderDamage = 0, factor = 0, shieldE = 0, hull = 0, en = 0;
    std::uint8_t h = 0, su = 0;
    if (!s.ReadChecked(gliderId) || !s.ReadChecked(gliderDamage) || !s.ReadChecked(factor) || !s.ReadChecked(h) ||
        !s.ReadChecked(su) || !s.ReadChecked(shieldE) || !s.ReadChecked(hull) || !s.ReadChecked(en))
        return refuse("state");
    // The object changes from here on; each refusal above leaves it and position as they were.
    configId = cfgId;
    config = record;
    ammoCount = a;
    for (int i = 0; i < a; ++i) ammo[i] = readAmmo[i];
    // With a configuration table loaded, an empty id keeps a received configId that is not empty,
    // and the slots, further items and devices are rebuilt for it. This mends the parts and fills
    // hull, shield and energy, so the received damage and amounts have to be applied after it.
    InitConfig(SNameID(), false);
    for (int i = 0; i < 5; ++i) ApplyItem(*FixedItem(i), fixed[i]);
    ApplyGlider(gliderItem, gliderId, gliderDamage);
    storedFactor = factor;
    halted = h != 0;
    suspended = su != 0;
    shieldEnergy = shieldE;
    hullLeft = hull;
    energy = en;
    // Advances only on success, by the bytes read, so the caller can go on with whatever follows.
    position += s.GetPosition();
    return true;
    XCATCH("CMechEqp::GetNetBuffer")
}
