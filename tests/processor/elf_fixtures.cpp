#include "tests/processor/elf_fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/process_runner.h"

namespace iss_test {

namespace {

std::string run_tool(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd) {
    test_support::ProcessOptions options;
    options.cwd = cwd;
    options.timeout_seconds = 60;
    const test_support::ProcessResult result = test_support::run_process(program, args, options);
    if (!result.exited || result.exit_status != 0) {
        std::string command = program;
        for (const auto& a : args) command += " " + a;
        throw std::runtime_error(command + " failed:\n" + result.out + result.err);
    }
    return result.out;
}

uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

}  // namespace

std::string assemble(const test_support::TempDir& dir, const std::string& name, ElfClass elf_class,
                     const std::string& source) {
    dir.write(name + ".s", source);
    run_tool(OMBRIX_TEST_AS, {elf_class == ElfClass::elf32 ? "--32" : "--64", "-o", name + ".o", name + ".s"},
             dir.path());
    return dir.file(name + ".o");
}

std::string build_program(const test_support::TempDir& dir, const std::string& name, ElfClass elf_class,
                          const std::string& source, const std::string& script) {
    assemble(dir, name, elf_class, source);
    dir.write(name + ".ld", script);
    run_tool(OMBRIX_TEST_LD,
             {"-m", elf_class == ElfClass::elf32 ? "elf_i386" : "elf_x86_64", "-T", name + ".ld", "-o", name,
              name + ".o"},
             dir.path());
    return dir.file(name);
}

std::string compile_c(const test_support::TempDir& dir, const std::string& name, const std::string& source,
                      const std::vector<std::string>& flags) {
    dir.write(name + ".c", source);
    std::vector<std::string> args = flags;
    args.insert(args.end(), {"-o", name, name + ".c"});
    run_tool(OMBRIX_TEST_CC, args, dir.path());
    return dir.file(name);
}

std::vector<Segment> readelf_segments(const std::string& path) {
    std::istringstream out(run_tool(OMBRIX_TEST_READELF, {"-lW", path}, ""));
    std::vector<Segment> segments;
    std::string line;
    bool in_table = false;
    while (std::getline(out, line)) {
        if (line.find("Program Headers:") != std::string::npos) {
            in_table = true;
            std::getline(out, line);  // column titles
            continue;
        }
        if (!in_table) continue;
        std::istringstream fields(line);
        Segment s;
        std::string offset, vaddr, paddr, filesz, memsz;
        if (!(fields >> s.type)) break;  // the blank line after the table
        if (s.type[0] == '[') continue;  // "[Requesting program interpreter: ...]"
        fields >> offset >> vaddr >> paddr >> filesz >> memsz;
        s.offset = hex(offset);
        s.vaddr = hex(vaddr);
        s.filesz = hex(filesz);
        s.memsz = hex(memsz);
        segments.push_back(s);
    }
    return segments;
}

namespace {

std::string header_field(const std::string& path, const std::string& title) {
    std::istringstream out(run_tool(OMBRIX_TEST_READELF, {"-hW", path}, ""));
    std::string line;
    while (std::getline(out, line)) {
        const auto at = line.find(title);
        if (at != std::string::npos) {
            std::istringstream rest(line.substr(at + title.size()));
            std::string value;
            rest >> value;
            return value;
        }
    }
    throw std::runtime_error("readelf -h " + path + " has no '" + title + "'");
}

}  // namespace

uint64_t readelf_entry(const std::string& path) { return hex(header_field(path, "Entry point address:")); }

uint64_t readelf_program_headers_offset(const std::string& path) {
    return std::stoull(header_field(path, "Start of program headers:"));
}

Section readelf_section(const std::string& path, const std::string& name) {
    std::istringstream out(run_tool(OMBRIX_TEST_READELF, {"-SW", path}, ""));
    std::string line;
    while (std::getline(out, line)) {
        const auto bracket = line.find(']');
        if (line.find('[') == std::string::npos || bracket == std::string::npos) continue;
        std::istringstream fields(line.substr(bracket + 1));
        Section s;
        std::string type, address, offset, size;
        if (!(fields >> s.name) || s.name != name) continue;
        fields >> type >> address >> offset >> size;
        s.address = hex(address);
        s.offset = hex(offset);
        s.size = hex(size);
        return s;
    }
    throw std::runtime_error("readelf -S " + path + " has no section " + name);
}

std::vector<uint8_t> objcopy_section(const test_support::TempDir& dir, const std::string& path,
                                     const std::string& name) {
    const std::string out = dir.file("section" + name + ".bin");
    run_tool(OMBRIX_TEST_OBJCOPY, {"-O", "binary", "--only-section=" + name, path, out}, "");
    const std::string content = test_support::read_file(out);
    return std::vector<uint8_t>(content.begin(), content.end());
}

std::vector<uint8_t> file_bytes(const std::string& path, uint64_t offset, uint64_t size) {
    const std::string content = test_support::read_file(path);
    if (offset + size > content.size()) throw std::runtime_error("file_bytes past the end of " + path);
    return std::vector<uint8_t>(content.begin() + offset, content.begin() + offset + size);
}

void patch_file(const std::string& path, uint64_t offset, uint64_t value, unsigned width) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) throw std::runtime_error("cannot patch " + path);
    file.seekp(static_cast<std::streamoff>(offset));
    for (unsigned i = 0; i < width; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    if (!file) throw std::runtime_error("cannot patch " + path);
}

}  // namespace iss_test
