#include "screens/NetSession.h"

SNetSessionHooks g_NetSessionHooks;

INetSession* GetNetSession() { return g_NetSessionHooks.pfnGet ? g_NetSessionHooks.pfnGet() : nullptr; }

void ReleaseNetSession() {
    if (INetSession* session = GetNetSession()) session->Disconnect();
    if (g_NetSessionHooks.pfnDestroy) g_NetSessionHooks.pfnDestroy();
}
