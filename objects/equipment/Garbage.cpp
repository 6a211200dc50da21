/*
 * Keeps the money and goods of a hold. Adding goes by kind: 3 raises the money, 0 and 5 merge into
 * an entry already there, 2 is held once per name, and 1 appends a new entry each time. Removing
 * goes by name alone, whatever the kind.
 */
#include "objects/equipment/Garbage.h"

#include <cstring>

#include "engine/Log.h"

void CGarbage::AddGoods(const SNameID& name, int count, float price, int kind, bool flag) {
    XTRY
    if (kind == 3) {
        money += static_cast<float>(count);
        return;
    }
    if (kind == 0 || kind == 5) {
        for (SGoods& g : goods) {
            if (g.kind != kind || std::strncmp(g.name.szID, name.szID, sizeof(g.name.szID)) != 0) continue;
            const int total = g.count + count;
            // Average weighted by count: 10 held at 2.0 plus 30 added at 4.0 give (20 + 120) / 40
            // = 3.5. A total of 0 would divide by zero, so the old price stays.
            g.price = total != 0 ? (static_cast<float>(g.count) * g.price + static_cast<float>(count) * price) /
                                       static_cast<float>(total)
                                 : g.price;
            g.count = total;
            if (flag) g.flagged += count;
            return;
        }
        if (kind == 0) {
            g_Log.Error("CGarbage::AddGoods unknown goods '%s'", name.szID);
            return;
        }
    }
    if (kind == 2)
        for (const SGoods& g : goods)
            if (g.name.IsEqual(name)) return;
    if (kind != 1 && kind != 2 && kind != 5) return;
    if (static_cast<int>(goods.size()) >= kMaxGoods) {
        g_Log.Error("CGarbage::AddGoods hold full; '%s' refused", name.szID);
        return;
    }
    SGoods g;
    g.kind = kind;
    g.name = name;
    g.count = count;
    g.flagged = flag ? count : 0;
    g.price = price;
    goods.push_back(g);
    XCATCH("CGarbage::AddGoods")
}

void CGarbage::RemoveGoods(const SNameID& name, int n, bool flag) {
    for (std::size_t i = 0; i < goods.size() && n >= 1;) {
        SGoods& g = goods[i];
        if (!g.name.IsEqual(name)) {
            ++i;
            continue;
        }
        if (g.count > n) {
            g.count -= n;
            if (flag) g.flagged -= n;
            // The flagged part never exceeds the count.
            if (g.flagged > g.count) g.flagged = g.count;
            if (g.flagged < 0) g.flagged = 0;
            break;
        }
        n -= g.count;
        // The erase moves the next entry into place i, so i must not advance. Removing 5 from
        // entries of 3 and 4 erases the first and leaves 2 in the second.
        goods.erase(goods.begin() + static_cast<long>(i));
    }
}
