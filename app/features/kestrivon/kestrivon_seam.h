#pragma once
// What the connection needs of the route feature: its settings, the
// preparation of a route start and the driver of the route program.

#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/features/kestrivon/kestrivon.h"
