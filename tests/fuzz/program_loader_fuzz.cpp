// The program loader: the input is a program file, loaded once as an ELF file and once as a raw image into a
// memory of 1 MiB at address 0 that refuses writes elsewhere (so a load stops at the first write outside).
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpp/IDebuggable.h"
#include "cpp/OmbrixISSUtility.h"
#include "cpp/display_redirect.h"

namespace {

class WindowMemory : public IDebuggable {
public:
    int read(uint32_t address, uint8_t* data, unsigned length) override {
        if (!inside(address, length)) return -1;
        std::memcpy(data, bytes_.data() + address, length);
        return 0;
    }
    uint64_t size() const override { return bytes_.size(); }
    int write(uint32_t address, const uint8_t* data, unsigned length) override {
        if (length != 1 && length != 2 && length != 4) std::abort();
        if (!inside(address, length)) return -1;
        std::memcpy(bytes_.data() + address, data, length);
        return 0;
    }

private:
    bool inside(uint32_t address, unsigned length) const {
        return address < bytes_.size() && bytes_.size() - address >= length;
    }
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1u << 20);
};

// Reports are formatted (their format strings and arguments are checked too) and dropped.
int format_and_drop(const char* format, va_list args) {
    char text[512];
    return std::vsnprintf(text, sizeof text, format, args);
}
int format_and_drop_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_and_drop(format, args);
    va_end(args);
    return n;
}

// A directory of this process for the program files, removed at exit.
const std::string& work_directory() {
    static const std::string path = [] {
        char pattern[] = "/tmp/ombrix_loader_fuzz_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern);
    }();
    static const struct Remover {
        ~Remover() {
            unlink((path + "/program.elf").c_str());
            unlink((path + "/program.bin").c_str());
            rmdir(path.c_str());
        }
    } remover;
    return path;
}

void load(const uint8_t* data, size_t size, const std::string& name, bool swap) {
    const std::string path = work_directory() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    WindowMemory memory;
    uint32_t entry = 0, lowest = 0, highest = 0;
    if (flashmemory(path.c_str(), "fuzz", &memory, entry, lowest, highest, swap, true) == 1 && size > 0 &&
        lowest > highest) {
        std::abort();  // something was written, so the lowest chunk lies at or below the highest
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OmbrixPrint = format_and_drop_print;
    OmbrixvPrint = format_and_drop;
    OmbrixFlush = nullptr;
    const bool swap = size % 2 == 1;
    load(data, size, "program.elf", swap);
    load(data, size, "program.bin", swap);
    return 0;
}
