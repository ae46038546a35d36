#include "platform/bus_addresses.h"

const ombrixlib_global::addr addressable_component[5] = {
    {15, 0xA4000000u, 0xA4000FFFu},  // processor_fifo_adapter1
    {16, 0xA4001000u, 0xA4001FFFu},  // register_adapter0
    {19, 0xA4003000u, 0xA4003FFFu},  // pic0
    {22, 0xA4002000u, 0xA4002FFFu},  // simulation_helper0
    {9, 0x00000000u, 0x3FFFFFFFu},   // soc_ddr
};

const ombrixlib_global::addr_container addressable_component_container = {5, addressable_component};

// Hardware modules reach the DDR through this range: their device offset n goes to 0x10000000 + n, while the
// offset check uses the DDR's own window above.
const ombrixlib_global::addr reserved_address_range[1] = {
    {9, 0x10000000u, 0x7FFFFFFFu},
};

const ombrixlib_global::addr_container reserved_address_range_container = {1, reserved_address_range};

// Row 1 is the bridge to axi4_interconnect0 through the SoC shell: it carries the unknown id and no nested
// map, so an id lookup for a logic-side address through this map gives 0xFFFFFFFF.
const ombrixlib_global::bus_connection zynq_ultrascale_interconnect0_connections[2] = {
    {0, {9, 0x00000000u, 0x3FFFFFFFu}, nullptr},
    {1, {0xFFFFFFFFu, 0xA4000000u, 0xAFFFFFFFu}, nullptr},
};

const ombrixlib_global::bus_container zynq_ultrascale_interconnect0_container = {
    2, zynq_ultrascale_interconnect0_connections};

const ombrixlib_global::bus_connection axi4_interconnect0_connections[4] = {
    {0, {15, 0xA4000000u, 0xA4000FFFu}, nullptr},  // processor_fifo_adapter1
    {1, {16, 0xA4001000u, 0xA4001FFFu}, nullptr},  // register_adapter0
    {2, {22, 0xA4002000u, 0xA4002FFFu}, nullptr},  // simulation_helper0
    {3, {19, 0xA4003000u, 0xA4003FFFu}, nullptr},  // pic0
};

const ombrixlib_global::bus_container axi4_interconnect0_container = {4, axi4_interconnect0_connections};
