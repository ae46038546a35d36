#pragma once

#include "cpp/ombrixlib_global.h"

// The platform's address tables. Rows are searched first to last and the first match wins, so row order is
// part of the data. The registry reads addressable_component_container and reserved_address_range_container
// (declared with it); sc_main hands the two interconnect maps to their interconnects.

extern const ombrixlib_global::addr addressable_component[];
extern const ombrixlib_global::addr reserved_address_range[];

// Processing-system interconnect: the DDR, and the bridge to the logic side.
extern const ombrixlib_global::bus_connection zynq_ultrascale_interconnect0_connections[];
extern const ombrixlib_global::bus_container zynq_ultrascale_interconnect0_container;

// Logic-side interconnect: the processor FIFO adapter, register adapter, simulation helper and interrupt
// controller.
extern const ombrixlib_global::bus_connection axi4_interconnect0_connections[];
extern const ombrixlib_global::bus_container axi4_interconnect0_container;
