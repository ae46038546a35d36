/*
 * Owns one register store and binds both exports to it, so a value written through one is what the
 * other reads.
 */
#include "cpp/register_file.h"

#include <string>

#include "cpp/register_file_services.h"

register_file::register_file(const sc_core::sc_module_name& name)
    : sc_core::sc_module(name), store(new register_file_services(std::string(basename()))) {
    register_write_export.bind(*store);
    register_read_export.bind(*store);
}

register_file::~register_file() = default;
