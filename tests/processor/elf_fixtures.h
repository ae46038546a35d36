#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Test programs built at test time with the machine's assembler, linker and compiler, and what binutils'
// readelf and objcopy say about them: the expected values of the loader tests never come from the loader.
namespace iss_test {

enum class ElfClass { elf32, elf64 };

// Assembles `source` into dir/name.o.
std::string assemble(const test_support::TempDir& dir, const std::string& name, ElfClass elf_class,
                     const std::string& source);
// Assembles `source` and links it with the linker script `script` into dir/name.
std::string build_program(const test_support::TempDir& dir, const std::string& name, ElfClass elf_class,
                          const std::string& source, const std::string& script);
// Compiles the C program `source` into dir/name with `flags`.
std::string compile_c(const test_support::TempDir& dir, const std::string& name, const std::string& source,
                      const std::vector<std::string>& flags);

struct Segment {
    std::string type;
    uint64_t offset;
    uint64_t vaddr;
    uint64_t filesz;
    uint64_t memsz;
};
struct Section {
    std::string name;
    uint64_t address;
    uint64_t offset;
    uint64_t size;
};

std::vector<Segment> readelf_segments(const std::string& path);
uint64_t readelf_entry(const std::string& path);
uint64_t readelf_program_headers_offset(const std::string& path);
Section readelf_section(const std::string& path, const std::string& name);
// The bytes of one section, extracted by objcopy.
std::vector<uint8_t> objcopy_section(const test_support::TempDir& dir, const std::string& path,
                                     const std::string& name);

std::vector<uint8_t> file_bytes(const std::string& path, uint64_t offset, uint64_t size);
// Overwrites `width` bytes at `offset` with `value`, little-endian.
void patch_file(const std::string& path, uint64_t offset, uint64_t value, unsigned width);

}  // namespace iss_test
