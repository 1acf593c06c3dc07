#pragma once

// The application's services are built: they are declared in app/shell/app_services.h. This name
// stays for code written before they were, and goes once nothing includes it.
#include "app/shell/app_services.h"
