#include "VezzoEntry.h"

CVezzoEntry::~CVezzoEntry() = default;

STDMETHODIMP CVezzoEntry::OnStartup(IHostCore*, BOOL)
{
    return S_OK;
}

STDMETHODIMP CVezzoEntry::OnShutdown()
{
    return S_OK;
}
