/*
 * Builds a one-entry page list in task memory.
 */
#include "platform/object/property_pages.h"

#include "platform/object/memory.h"

HRESULT ListOnePage(CAUUID* pages, const CLSID& page) {
    if (pages == nullptr)
        return E_POINTER;
    // Stays zero until the allocation succeeds, so E_OUTOFMEMORY leaves an empty list.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr)
        return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = page;
    return S_OK;
}
