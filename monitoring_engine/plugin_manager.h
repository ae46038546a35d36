#pragma once

#include <string>

namespace ombrix_monitoring_engine {

// The opened monitoring plug-in library. A library that cannot be opened, or an empty path, leaves no
// library: every lookup then gives null silently.
class plugin_manager {
public:
    explicit plugin_manager(const std::string& path);
    virtual ~plugin_manager();
    plugin_manager(const plugin_manager&) = delete;
    plugin_manager& operator=(const plugin_manager&) = delete;

    // Address of the exported `name`, or null (reported on standard output) when the library lacks it.
    virtual void* get_symbol(const std::string& name);

    // get_symbol as an entry point of type F (a C function pointer type).
    template <typename F>
    F get_entry_point(const std::string& name) {
        return reinterpret_cast<F>(get_symbol(name));
    }

private:
    void* m_handle;
};

}  // namespace ombrix_monitoring_engine
