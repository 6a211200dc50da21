#pragma once
// The categories of world object a track can hold, in the order the game engine registers
// them, each with its table (same name), its manager's factory id and its objects' factory id
// (null: the default manager, or the plain world object).
#include <cstddef>

class IMainManager;

struct SObjectCategory {
    const char* szName;
    const char* szManager;
    const char* szObject;
};

extern const SObjectCategory g_ObjectCategories[];
extern const std::size_t g_iObjectCategoryCount;

// The registry slot of a category's factory id: 0 for none (the default manager, the plain
// world object), -1 for an id nobody registered.
int CategorySlot(const char* id);

// Registers every category with the manager list. A category whose manager cannot be made is
// logged and left out; returns the number registered.
int RegisterObjectCategories(IMainManager& managers);
