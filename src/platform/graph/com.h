#pragma once

// What the filter-graph layer takes from the object model.

#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "platform/object/gdi_types.h"
#include "platform/object/guid.h"
#include "platform/object/hresult.h"
#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/moniker.h"
#include "platform/object/persist.h"
#include "platform/object/types.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"
