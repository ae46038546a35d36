/*
 * Names the export but leaves its binding to others; attaching does nothing.
 */
#include "cpp/ddr.h"

ddr::ddr(const sc_core::sc_module_name& name) : sc_core::sc_module(name), axi_slave("axi_slave") {}

ddr::~ddr() = default;

void ddr::attach(monitor_engine*) {}
