#pragma once

#include <map>
#include <string>

#include "cpp/fifo_spec.h"
#include "cpp/processor_fifo_adapter_spec.h"

// Reads a processor FIFO adapter's FIFO windows from the index's `processor_fifo_adapters` map. A loader
// exists only for a name the index holds: for any other name the constructor prints "Cannot find processor
// fifo adapter information for <name>" on standard output and ends the process with exit(-1).
class fifo_loader {
public:
    explicit fifo_loader(std::string name);
    virtual ~fifo_loader() = default;

    bool has_information() const;
    // The windows by number; a later row with the same number replaces an earlier one.
    std::map<int, fifo_spec> load_fifos() const;
    // The adapter's window (read first, with the "_services" fallback) and its FIFO windows.
    processor_fifo_adapter_spec load_spec() const;

private:
    std::string m_name;
};
