/*
 * Passes named race events to a single replaceable listener, and drops them while none is set.
 */
#include "engine/EventTrace.h"

#include <utility>

namespace eventtrace {
namespace {
// A function-local static is built on first use, so a listener can be set even during static
// initialisation.
FListener& Listener() {
    static FListener s_Listener;
    return s_Listener;
}
}  // namespace

void SetListener(FListener listener) { Listener() = std::move(listener); }

bool Active() { return static_cast<bool>(Listener()); }

void Emit(const char* kind, const char* first, const char* second) {
    FListener& listener = Listener();
    if (listener) listener(kind, first ? first : "-", second ? second : "-");
}

}  // namespace eventtrace
