#include "monitoring_engine/plugin_manager.h"

#include <dlfcn.h>

#include <cstdio>

namespace ombrix_monitoring_engine {

namespace {

// dlerror() may give null (no error recorded); printf must never see a null %s.
const char* loader_error_text() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

plugin_manager::plugin_manager(const std::string& path) : m_handle(nullptr) {
    if (path.empty()) return;
    // Immediate binding: a plug-in with unresolved references fails here rather than in the middle of a run.
    // Local scope: its symbols never satisfy references of other libraries.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        printf("Monitoring plugin failed to open %s with error %s\n", path.c_str(), loader_error_text());
    }
}

plugin_manager::~plugin_manager() {
    if (m_handle != nullptr) dlclose(m_handle);
}

void* plugin_manager::get_symbol(const std::string& name) {
    if (m_handle == nullptr) return nullptr;
    // Clear any older error first, so that only this lookup's failure is reported.
    dlerror();
    void* symbol = dlsym(m_handle, name.c_str());
    const char* error = dlerror();
    if (error != nullptr) {
        printf("Monitoring plugin: ERROR couldn't load symbol %s. dlerror: %s\n", name.c_str(), error);
    }
    return symbol;
}

}  // namespace ombrix_monitoring_engine
