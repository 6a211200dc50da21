#pragma once
// The cargo hold of a mech's equipment: money and goods (known goods, single items, heads of
// other mechs, stackable goods), each with a count, a flagged part and an average price.
#include <cstdint>
#include <vector>

#include "engine/NameID.h"

struct SGoods {
    std::int32_t kind = 0;      // 0 known goods, 1 single items, 2 heads, 3 money, 5 stackable goods
    SNameID name;
    std::int32_t count = 0;
    std::int32_t flagged = 0;
    float price = 0.0f;
};
static_assert(sizeof(SGoods) == 52, "goods entries are stored whole");

class CGarbage {
public:
    // Goods held at most (a stored count beyond it is refused).
    static constexpr int kMaxGoods = 1000;

    virtual ~CGarbage() = default;
    void AddGoods(const SNameID& name, int count, float price, int kind, bool flag);
    void RemoveGoods(const SNameID& name, int count, bool flag);

    float money = 0.0f;
    std::vector<SGoods> goods;
};
