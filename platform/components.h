#pragma once

#include "cpp/component_spec.h"
#include "cpp/ombrixlib_global.h"

// Kind and byte order of every component id of the platform (the table `components` is declared with the
// registry). Only the four software tasks (1, 4, 7, 8) carry a byte order.
extern const component_spec component_specs[];
