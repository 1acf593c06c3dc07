#pragma once

// The page list of an object that names a single property page.

#include "platform/object/connection.h"

// Fills `pages` with the one page `page`; the caller frees `pages->pElems` with CoTaskMemFree.
HRESULT ListOnePage(CAUUID* pages, const CLSID& page);
