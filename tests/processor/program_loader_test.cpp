#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cpp/OmbrixISSUtility.h"
#include "tests/processor/elf_fixtures.h"
#include "tests/processor/test_memory.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

using iss_test::ElfClass;
using iss_test::TestMemory;
using test_support::count_of;
using Bytes = std::vector<uint8_t>;

namespace {

const char* const kName = "cpu0";

// One load through flashmemory, with what it printed.
struct Load {
    int result = -1;
    uint32_t entry = 0xA5A5A5A5;
    uint32_t lowest = 0xA5A5A5A5;
    uint32_t highest = 0xA5A5A5A5;
    std::string text;        // everything printed
    std::string print_text;  // what went through OmbrixPrint
};

Load flash(const std::string& path, TestMemory& memory, bool swap = false, bool verbose = false) {
    test_support::PrintCapture capture;
    Load load;
    load.result =
        flashmemory(path.c_str(), kName, &memory, load.entry, load.lowest, load.highest, swap, verbose);
    load.text = capture.text();
    load.print_text = capture.print_text();
    return load;
}

// The loader's own reports, beside those its log format fixes.
using lines = program_loader_report_lines;

std::string error_header(int line) {
    return "\nOmbrixLib Error  : [cpu0](cpp/OmbrixISSUtility:" + std::to_string(line) + ")\n";
}

// Open file descriptors of this process: a load must close its file on every way out.
size_t open_descriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Start address of the last 1- to 4-byte chunk of a run of `size` bytes at `start`.
uint32_t last_chunk(uint64_t start, uint64_t size) {
    return static_cast<uint32_t>(start + (size - 1) / 4 * 4);
}

// 16 file bytes and 16 bytes of bss at 0x1000, in one segment.
const char* const kOneSegmentSource = R"(
    .section .data,"aw"
    .globl start
start:
    .byte 0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1a,0x1b,0x1c,0x1d,0x1e,0x1f
    .section .bss,"aw",@nobits
    .skip 16
)";
const Bytes kOneSegmentBytes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

// One segment of 7 bytes at 0x2000.
const char* const kSevenBytesSource = R"(
    .section .data,"aw"
    .globl start
start:
    .byte 1,2,3,4,5,6,7
)";

std::string one_segment_script(const std::string& address) {
    return "ENTRY(start)\n"
           "PHDRS { image PT_LOAD; }\n"
           "SECTIONS {\n"
           "  . = " +
           address +
           ";\n"
           "  .data : { *(.data) } :image\n"
           "  .bss : { *(.bss) } :image\n"
           "  /DISCARD/ : { *(.note*) *(.comment) }\n"
           "}\n";
}

// Code, read-only data and data with bss in three segments.
const char* const kMultiSegmentSource = R"(
    .text
    .globl start
start:
    .long 0x11223344, 0x55667788
    .section .rodata,"a"
    .ascii "ombrix"
    .data
    .long 0xdeadbeef
    .byte 0xaa
    .bss
    .skip 9
)";
const char* const kMultiSegmentScript = R"(
ENTRY(start)
PHDRS { text PT_LOAD FLAGS(5); rodata PT_LOAD FLAGS(4); data PT_LOAD FLAGS(6); }
SECTIONS {
  . = 0x10000;
  .text : { *(.text) } :text
  . = 0x20000;
  .rodata : { *(.rodata) } :rodata
  . = 0x30000;
  .data : { *(.data) } :data
  .bss : { *(.bss) } :data
  /DISCARD/ : { *(.note*) *(.comment) }
}
)";

std::string multi_segment(const test_support::TempDir& dir, ElfClass elf_class,
                          const std::string& name = "multi") {
    return iss_test::build_program(dir, name, elf_class, kMultiSegmentSource, kMultiSegmentScript);
}

// A program with thread-local data: its PT_TLS header describes .tdata/.tbss inside the data segment, and
// .tbss takes no room there, so the TLS zero fill lies over .init_array.
const char* const kThreadLocalProgram = R"(
__thread int tls_value = 42;
__thread int tls_zero[64];
int main(void) { return tls_value + tls_zero[3]; }
)";

}  // namespace

TEST(ProgramLoader, OneSegmentWithBss) {
    test_support::TempDir dir;
    const std::string path = iss_test::build_program(dir, "one.elf", ElfClass::elf32, kOneSegmentSource,
                                                     one_segment_script("0x1000"));
    ASSERT_EQ(iss_test::readelf_segments(path).size(), 1u);
    TestMemory memory;
    const Load load = flash(path, memory);
    ASSERT_EQ(load.result, 1) << load.text;
    EXPECT_EQ(load.entry, iss_test::readelf_entry(path));
    EXPECT_EQ(load.lowest, 0x1000u);
    EXPECT_EQ(load.highest, 0x101Cu);
    EXPECT_EQ(memory.bytes(0x1000, 16), kOneSegmentBytes);
    EXPECT_EQ(memory.bytes(0x1010, 16), Bytes(16, 0));
    EXPECT_EQ(memory.written_count(), 32u);
    for (const auto& write : memory.writes()) EXPECT_EQ(write.length, 4u) << std::hex << write.address;
    EXPECT_EQ(load.text, "");
}

TEST(ProgramLoader, SevenByteSegment) {
    struct Case {
        bool swap;
        std::vector<TestMemory::Write> writes;
    };
    const Case cases[] = {
        {false, {{0x2000, 4, {1, 2, 3, 4}}, {0x2004, 2, {5, 6}}, {0x2006, 1, {7}}}},
        {true, {{0x2000, 4, {4, 3, 2, 1}}, {0x2004, 2, {6, 5}}, {0x2006, 1, {7}}}},
    };
    test_support::TempDir dir;
    const std::string path = iss_test::build_program(dir, "seven.elf", ElfClass::elf64, kSevenBytesSource,
                                                     one_segment_script("0x2000"));
    for (const Case& c : cases) {
        TestMemory memory;
        const Load load = flash(path, memory, c.swap);
        ASSERT_EQ(load.result, 1) << load.text;
        EXPECT_EQ(memory.writes(), c.writes) << "swap " << c.swap;
        EXPECT_EQ(load.lowest, 0x2000u);
        EXPECT_EQ(load.highest, 0x2004u);
    }
}

TEST(ProgramLoader, MultiSegmentPrograms) {
    struct Case {
        ElfClass elf_class;
        bool swap;
        Bytes text, rodata, data;
    };
    const Bytes plain_text = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    const Bytes swapped_text = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const Bytes plain_rodata = {'o', 'm', 'b', 'r', 'i', 'x'};
    const Bytes swapped_rodata = {'r', 'b', 'm', 'o', 'x', 'i'};
    const Bytes plain_data = {0xef, 0xbe, 0xad, 0xde, 0xaa};
    const Bytes swapped_data = {0xde, 0xad, 0xbe, 0xef, 0xaa};
    const Case cases[] = {
        {ElfClass::elf32, false, plain_text, plain_rodata, plain_data},
        {ElfClass::elf64, false, plain_text, plain_rodata, plain_data},
        {ElfClass::elf32, true, swapped_text, swapped_rodata, swapped_data},
        {ElfClass::elf64, true, swapped_text, swapped_rodata, swapped_data},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.elf_class == ElfClass::elf32 ? "ELF32" : "ELF64") + (c.swap ? " swapped" : "");
        test_support::TempDir dir;
        const std::string path = multi_segment(dir, c.elf_class, "multi.elf");
        const auto segments = iss_test::readelf_segments(path);
        ASSERT_EQ(segments.size(), 3u) << label;
        const iss_test::Segment& data = segments[2];
        TestMemory memory;
        const Load load = flash(path, memory, c.swap);
        ASSERT_EQ(load.result, 1) << label << load.text;
        EXPECT_EQ(load.entry, iss_test::readelf_entry(path)) << label;
        EXPECT_EQ(memory.bytes(0x10000, 8), c.text) << label;
        EXPECT_EQ(memory.bytes(0x20000, 6), c.rodata) << label;
        EXPECT_EQ(memory.bytes(0x30000, 5), c.data) << label;
        EXPECT_EQ(memory.bytes(0x30005, data.memsz - 5), Bytes(data.memsz - 5, 0)) << label;
        EXPECT_EQ(memory.written_count(), 8 + 6 + data.memsz) << label;
        EXPECT_EQ(load.lowest, 0x10000u) << label;
        EXPECT_EQ(load.highest, last_chunk(data.vaddr + data.filesz, data.memsz - data.filesz)) << label;
    }
}

TEST(ProgramLoader, StaticProgramWithThreadLocalData) {
    test_support::TempDir dir;
    // Without RELRO: a GNU_RELRO header after the TLS one would write .init_array's file bytes back and hide
    // the damage.
    const std::string path =
        iss_test::compile_c(dir, "tls.elf", kThreadLocalProgram, {"-static", "-O1", "-Wl,-z,norelro"});
    const auto segments = iss_test::readelf_segments(path);
    const iss_test::Section init_array = iss_test::readelf_section(path, ".init_array");
    const Bytes init_array_bytes = iss_test::objcopy_section(dir, path, ".init_array");
    ASSERT_EQ(init_array_bytes.size(), init_array.size);
    // The fixture must show the fault: the TLS zero fill covers .init_array and nothing writes it back.
    bool tls_covers_init_array = false;
    for (const auto& s : segments) {
        ASSERT_NE(s.type, "GNU_RELRO");
        if (s.type == "TLS") {
            tls_covers_init_array =
                s.vaddr + s.filesz <= init_array.address && s.vaddr + s.memsz > init_array.address;
        }
    }
    ASSERT_TRUE(tls_covers_init_array);

    TestMemory memory;
    const Load load = flash(path, memory);
    ASSERT_EQ(load.result, 1) << load.text;
    EXPECT_EQ(load.entry, iss_test::readelf_entry(path));
    EXPECT_EQ(memory.bytes(static_cast<uint32_t>(init_array.address), init_array.size), init_array_bytes);
    uint64_t loaded = 0;
    for (const auto& s : segments) {
        if (s.type != "LOAD") continue;
        loaded += s.memsz;
        EXPECT_EQ(memory.bytes(static_cast<uint32_t>(s.vaddr), s.filesz),
                  iss_test::file_bytes(path, s.offset, s.filesz))
            << "segment at 0x" << std::hex << s.vaddr;
        EXPECT_EQ(memory.bytes(static_cast<uint32_t>(s.vaddr + s.filesz), s.memsz - s.filesz),
                  Bytes(s.memsz - s.filesz, 0))
            << "zero fill of segment at 0x" << std::hex << s.vaddr;
    }
    EXPECT_EQ(memory.written_count(), loaded);
}

TEST(ProgramLoader, RawImages) {
    struct Case {
        const char* label;
        Bytes content;
        bool swap;
        std::vector<TestMemory::Write> writes;
        uint32_t highest;
        const char* printed;
    };
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"8 bytes",
         eight,
         false,
         {{0, 4, {1, 2, 3, 4}}, {4, 4, {5, 6, 7, 8}}},
         8,
         "ISS: Code flashed in LMB BRAM from 0x0 to 0x8\n"},
        {"8 bytes swapped",
         eight,
         true,
         {{0, 4, {4, 3, 2, 1}}, {4, 4, {8, 7, 6, 5}}},
         8,
         "ISS: Code flashed in LMB BRAM from 0x0 to 0x8\n"},
        {"10 bytes",
         ten,
         false,
         {{0, 4, {1, 2, 3, 4}}, {4, 4, {5, 6, 7, 8}}, {8, 4, {9, 10, 0, 0}}},
         10,
         "ISS: Code flashed in LMB BRAM from 0x0 to 0xc\n"},
        {"10 bytes swapped",
         ten,
         true,
         {{0, 4, {4, 3, 2, 1}}, {4, 4, {8, 7, 6, 5}}, {8, 4, {0, 0, 10, 9}}},
         10,
         "ISS: Code flashed in LMB BRAM from 0x0 to 0xc\n"},
        {"empty", {}, false, {}, 0, "ISS: Code flashed in LMB BRAM from 0x0 to 0x0\n"},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        dir.write("prog.bin", std::string(c.content.begin(), c.content.end()));
        TestMemory memory;
        const Load load = flash(dir.file("prog.bin"), memory, c.swap);
        ASSERT_EQ(load.result, 1) << c.label << load.text;
        EXPECT_EQ(memory.writes(), c.writes) << c.label;
        EXPECT_EQ(load.entry, 0u) << c.label;
        EXPECT_EQ(load.lowest, 0u) << c.label;
        EXPECT_EQ(load.highest, c.highest) << c.label;
        EXPECT_EQ(load.print_text, c.printed) << c.label;
        EXPECT_EQ(load.text, c.printed) << c.label;
    }
}

// Files the loader refuses: each is reported once and nothing reaches the memory.
TEST(ProgramLoader, RefusedFiles) {
    struct Case {
        const char* label;
        std::function<std::string(const test_support::TempDir&)> make;  // gives the path to load
        int line;
        std::string body;  // start of the report's message; "%s" stands for the path
    };
    using Dir = const test_support::TempDir&;
    auto copy_of = [](Dir dir, const std::string& name) {
        const std::string built = iss_test::build_program(dir, "one", ElfClass::elf32, kOneSegmentSource,
                                                          one_segment_script("0x1000"));
        test_support::write_file(dir.file(name), test_support::read_file(built));
        return dir.file(name);
    };
    auto directory = [](Dir dir, const std::string& name) {
        mkdir(dir.file(name).c_str(), 0700);
        return dir.file(name);
    };
    // Offsets inside the program headers (ELF32: 32-byte headers, p_filesz at 16; ELF64: 56-byte headers,
    // p_offset at 8) and in the ELF64 file header (e_phoff at 32, e_phnum at 56).
    auto patched_multi = [](Dir dir, ElfClass elf_class, uint64_t field, uint64_t value, unsigned width) {
        const std::string path = multi_segment(dir, elf_class, "patched.elf");
        const uint64_t phoff = iss_test::readelf_program_headers_offset(path);
        const uint64_t third = phoff + 2 * (elf_class == ElfClass::elf32 ? 32 : 56);
        iss_test::patch_file(path, third + field, value, width);
        return path;
    };
    const char* const kSingleAtScript = R"(
ENTRY(start)
PHDRS { image PT_LOAD; }
SECTIONS { . = %ADDRESS%; .data : { *(.data) } :image .bss : { *(.bss) } :image /DISCARD/ : { *(.note*) } }
)";
    auto at_address = [kSingleAtScript](Dir dir, const std::string& address, const std::string& source) {
        std::string script = kSingleAtScript;
        script.replace(script.find("%ADDRESS%"), 9, address);
        return iss_test::build_program(dir, "far.elf", ElfClass::elf64, source, script);
    };

    const Case cases[] = {
        {"upper-case extension", [&](Dir d) { return copy_of(d, "prog.ELF"); }, 70,
         "The file %s has an invalid binary extension\n"},
        {"no extension", [&](Dir d) { return copy_of(d, "program"); }, 70,
         "The file %s has an invalid binary extension\n"},
        {"other extension", [&](Dir d) { return copy_of(d, "prog.elx"); }, 70,
         "The file %s has an invalid binary extension\n"},
        {"path of two characters", [](Dir) { return std::string("ab"); }, 70,
         "The file ab has an invalid binary extension\n"},
        {"empty path", [](Dir) { return std::string(); }, 70, "The file  has an invalid binary extension\n"},
        {"text file",
         [](Dir d) {
             d.write("notes.elf", "just some notes\n");
             return d.file("notes.elf");
         },
         133, "The file %s has an invalid binary format\n"},
        {"empty file",
         [](Dir d) {
             d.write("empty.elf", "");
             return d.file("empty.elf");
         },
         133, "The file %s has an invalid binary format\n"},
        {"directory as ELF", [&](Dir d) { return directory(d, "dir.elf"); }, lines::not_regular_file,
         "The file %s is not a regular file\n"},
        {"directory as raw image", [&](Dir d) { return directory(d, "dir.bin"); }, lines::not_regular_file,
         "The file %s is not a regular file\n"},
        {"relocatable object",
         [](Dir d) {
             const std::string object = iss_test::assemble(d, "object", ElfClass::elf64, kMultiSegmentSource);
             test_support::write_file(d.file("object.elf"), test_support::read_file(object));
             return d.file("object.elf");
         },
         lines::no_loadable_segment, "The file %s has no loadable segment\n"},
        {"header table past the end of the file",
         [](Dir d) {
             const std::string path = multi_segment(d, ElfClass::elf64, "truncated.elf");
             iss_test::patch_file(path, 32, test_support::read_file(path).size() - 10, 8);
             return path;
         },
         lines::no_loadable_segment, "The file %s has no loadable segment\n"},
        {"header count past the end of the file",
         [](Dir d) {
             const std::string path = multi_segment(d, ElfClass::elf64, "count.elf");
             iss_test::patch_file(path, 56, 5000, 2);
             return path;
         },
         306, " gelf_getphdr ()  failed : "},
        {"dynamically linked program",
         [](Dir d) { return iss_test::compile_c(d, "dynamic.elf", "int main(void) { return 0; }\n", {}); },
         lines::interpreter_segment, "Shared libraries are not supported.\n"},
        {"segment above 4 GiB", [&](Dir d) { return at_address(d, "0x100000000", kSevenBytesSource); },
         lines::segment_past_address_space,
         "Program header 0 does not fit in the 32-bit address space (address 0x100000000, 0x7 bytes)\n"},
        {"segment across 4 GiB",
         [&](Dir d) {
             return at_address(d, "0xFFFFF000",
                               "    .data\n    .globl start\nstart:\n    .byte 1\n"
                               "    .bss\n    .skip 0x2000\n");
         },
         lines::segment_past_address_space,
         "Program header 0 does not fit in the 32-bit address space (address 0xfffff000, 0x2001 bytes)\n"},
        {"last segment's file size past the end of the file",
         [&](Dir d) { return patched_multi(d, ElfClass::elf32, 16, 0x100000, 4); },
         lines::segment_outside_file,
         "Program header 2 lies outside the file (offset 0x3000, 0x100000 bytes, file of "},
        {"last segment's offset past the end of the file",
         [&](Dir d) { return patched_multi(d, ElfClass::elf64, 8, 0x7FFFFFFFFFFFFFFF, 8); },
         lines::segment_outside_file,
         "Program header 2 lies outside the file (offset 0x7fffffffffffffff, 0x5 bytes, file of "},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const std::string path = c.make(dir);
        std::string body = c.body;
        const auto at = body.find("%s");
        if (at != std::string::npos) body.replace(at, 2, path);
        for (bool swap : {false, true}) {
            TestMemory memory;
            const size_t descriptors = open_descriptors();
            const Load load = flash(path, memory, swap);
            EXPECT_EQ(open_descriptors(), descriptors) << c.label;
            EXPECT_EQ(load.result, 0) << c.label;
            EXPECT_TRUE(memory.writes().empty()) << c.label;
            EXPECT_EQ(load.text.find(error_header(c.line) + body), 0u) << c.label << "\n" << load.text;
            EXPECT_EQ(count_of(load.text, "OmbrixLib"), 1u) << c.label << "\n" << load.text;
        }
    }
}

TEST(ProgramLoader, WriteRefusal) {
    struct Case {
        uint32_t refused;
        int line;
        const char* shown;
        size_t writes_before;
    };
    const Case cases[] = {
        {0x2000, 397, "00002000", 0},
        {0x2005, 415, "00002004", 1},
        {0x2006, 422, "00002004", 2},
    };
    test_support::TempDir dir;
    const std::string path = iss_test::build_program(dir, "seven.elf", ElfClass::elf32, kSevenBytesSource,
                                                     one_segment_script("0x2000"));
    for (const Case& c : cases) {
        TestMemory memory;
        memory.refuse_at(c.refused);
        const size_t descriptors = open_descriptors();
        const Load load = flash(path, memory);
        EXPECT_EQ(open_descriptors(), descriptors) << c.shown;
        EXPECT_EQ(load.result, 0) << c.shown;
        EXPECT_EQ(memory.writes().size(), c.writes_before) << c.shown;
        EXPECT_EQ(load.text, error_header(c.line) + "Cannot access memory @ 0x" + c.shown +
                                 ". Check that DebugModule is bound to this memory.\n\n");
    }

    // A raw image stops at the refused word too, and does not claim to be flashed.
    dir.write("prog.bin", "\x01\x02\x03\x04\x05\x06\x07\x08");
    TestMemory memory;
    memory.refuse_at(4);
    const Load load = flash(dir.file("prog.bin"), memory);
    EXPECT_EQ(load.result, 0);
    EXPECT_EQ(memory.writes().size(), 1u);
    EXPECT_EQ(load.text,
              error_header(lines::raw_write_refused) +
                  "Cannot access memory @ 0x00000004. Check that DebugModule is bound to this memory.\n\n");
}

TEST(ProgramLoader, LargeZeroFillIsContiguous) {
    // 5 file bytes, then a zero fill longer than one write piece that ends in a 3-byte chunk.
    const char* const source = R"(
    .data
    .globl start
start:
    .byte 1,2,3,4,5
    .bss
    .skip 0x10003
)";
    test_support::TempDir dir;
    const std::string path =
        iss_test::build_program(dir, "big.elf", ElfClass::elf32, source, one_segment_script("0x40000"));
    TestMemory memory;
    const Load load = flash(path, memory);
    ASSERT_EQ(load.result, 1) << load.text;
    const auto& writes = memory.writes();
    // 4 + 1 file bytes, then 0x4000 words and a half word plus a byte of zeros.
    ASSERT_EQ(writes.size(), 2u + 0x4000u + 2u);
    uint32_t expected = 0x40005;
    for (size_t i = 2; i < writes.size() - 2; ++i, expected += 4) {
        ASSERT_EQ(writes[i].address, expected) << i;
        ASSERT_EQ(writes[i].length, 4u) << i;
        ASSERT_EQ(writes[i].bytes, Bytes(4, 0)) << i;
    }
    EXPECT_EQ(writes[writes.size() - 2], (TestMemory::Write{0x50005, 2, {0, 0}}));
    EXPECT_EQ(writes.back(), (TestMemory::Write{0x50007, 1, {0}}));
    EXPECT_EQ(load.highest, 0x50005u);
}

TEST(ProgramLoader, RawImageLargerThanTheAddressSpace) {
    test_support::TempDir dir;
    const std::string path = dir.file("huge.bin");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 1), 0);  // sparse: no disk space used
    close(fd);
    TestMemory memory;
    const Load load = flash(path, memory);
    EXPECT_EQ(load.result, 0);
    EXPECT_TRUE(memory.writes().empty());
    EXPECT_EQ(load.text, error_header(lines::raw_too_large) + "The file " + path +
                             " does not fit in the 32-bit address space\n\n");
}

// A segment or image that does not fit the memory is refused before anything is written: a memory of 64 KiB
// is not asked for a billion word writes of a zero fill, and a segment of the whole 4 GiB is written, not
// counted as 0 bytes. The refusal is the report that its writes would give at the first address outside the
// memory, from the line of the write that holds that address; only what that report cannot name, an end past
// 4 GiB, has a text of its own.
TEST(ProgramLoader, ProgramsThatDoNotFitTheMemory) {
    struct Case {
        const char* label;
        std::function<std::string(const test_support::TempDir&)> make;  // gives the path to load
        uint64_t memory_size;
        int64_t refused;   // address the memory refuses to write; -1: none
        int line;          // of the one report; 0: the load succeeds
        std::string body;  // start of the report's message; "%s" stands for the path
        size_t writes;
    };
    using Dir = const test_support::TempDir&;
    auto seven_bytes_at = [](Dir dir, ElfClass elf_class, const std::string& address) {
        return iss_test::build_program(dir, "seven.elf", elf_class, kSevenBytesSource,
                                       one_segment_script(address));
    };
    // Sizes of the ELF64 program header of the one segment: p_filesz at 32, p_memsz at 40.
    auto sized = [&](Dir dir, const std::string& address, uint64_t file_size, uint64_t memory_size) {
        const std::string path = seven_bytes_at(dir, ElfClass::elf64, address);
        const uint64_t header = iss_test::readelf_program_headers_offset(path);
        iss_test::patch_file(path, header + 32, file_size, 8);
        iss_test::patch_file(path, header + 40, memory_size, 8);
        return path;
    };
    auto raw = [](Dir dir, size_t size) {
        dir.write("prog.bin", std::string(size, '\x5a'));
        return dir.file("prog.bin");
    };
    auto refused_at = [](const char* address) {
        return std::string("Cannot access memory @ 0x") + address +
               ". Check that DebugModule is bound to this memory.\n";
    };
    const uint64_t k64KiB = 0x10000;
    const uint64_t k4GiB = uint64_t{1} << 32;
    const Case cases[] = {
        {"segment up to the memory's end",
         [&](Dir d) { return seven_bytes_at(d, ElfClass::elf32, "0xFFF9"); }, k64KiB, -1, 0, "", 3},
        // Written as a word at 0xfffa, then a half word and the byte at 0x10000.
        {"segment one byte past the memory's end",
         [&](Dir d) { return seven_bytes_at(d, ElfClass::elf32, "0xFFFA"); }, k64KiB, -1, 422,
         refused_at("00010000"), 0},
        // A word at 0xfffb, then the half word across the end.
        {"segment whose last half word crosses the memory's end",
         [&](Dir d) { return seven_bytes_at(d, ElfClass::elf32, "0xFFFB"); }, k64KiB, -1, 415,
         refused_at("00010000"), 0},
        {"segment above the memory", [&](Dir d) { return seven_bytes_at(d, ElfClass::elf32, "0x20000"); },
         k64KiB, -1, 397, refused_at("00020000"), 0},
        {"zero fill up to 4 GiB", [&](Dir d) { return sized(d, "0x1000", 7, 0xFFFFF000); }, k64KiB, -1, 397,
         refused_at("00010000"), 0},
        // The first of its writes is refused: the load gets as far as writing.
        {"4 GiB of zero fill in a 4 GiB memory", [&](Dir d) { return sized(d, "0x0", 0, k4GiB); }, k4GiB, 0,
         397, refused_at("00000000"), 0},
        {"zero fill past 4 GiB in a 4 GiB memory", [&](Dir d) { return sized(d, "0x1000", 7, k4GiB); }, k4GiB,
         -1, lines::segment_past_address_space,
         "Program header 0 does not fit in the 32-bit address space (address 0x1000, 0x100000000 bytes)\n",
         0},
        {"raw image filling the memory", [&](Dir d) { return raw(d, 8); }, 8, -1, 0, "", 2},
        // Written as three words: 12 bytes.
        {"raw image past the memory's end", [&](Dir d) { return raw(d, 9); }, 8, -1, lines::raw_write_refused,
         refused_at("00000008"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::TempDir dir;
        const std::string path = c.make(dir);
        std::string body = c.body;
        const auto at = body.find("%s");
        if (at != std::string::npos) body.replace(at, 2, path);
        TestMemory memory(c.memory_size);
        if (c.refused >= 0) memory.refuse_at(static_cast<uint32_t>(c.refused));
        const Load load = flash(path, memory);
        EXPECT_EQ(load.result, c.line == 0 ? 1 : 0) << load.text;
        EXPECT_EQ(memory.writes().size(), c.writes);
        if (c.line != 0) {
            EXPECT_EQ(load.text.find(error_header(c.line) + body), 0u) << load.text;
            EXPECT_EQ(count_of(load.text, "OmbrixLib"), 1u) << load.text;
        } else {
            EXPECT_EQ(count_of(load.text, "OmbrixLib"), 0u) << load.text;
        }
    }
}

TEST(ProgramLoader, VerboseTraces) {
    test_support::TempDir dir;
    const std::string path = iss_test::build_program(dir, "one.elf", ElfClass::elf32, kOneSegmentSource,
                                                     one_segment_script("0x1000"));
    // Offset, size and alignment as readelf shows them for this program.
    const iss_test::Segment segment = iss_test::readelf_segments(path).at(0);
    ASSERT_EQ(segment.offset, 0x1000u);
    TestMemory memory;
    const Load load = flash(path, memory, false, true);
    ASSERT_EQ(load.result, 1);
    EXPECT_EQ(
        load.text,
        "\nOmbrixLib Verbose: [cpu0]\n"
        "Flashing code into memory, program entry point will be at 0x1000\n\n"
        "---- Program header information\n"
        "\tp_type: 0x1\n"
        "\tp_offset: 0x1000\n"
        "\tp_vaddr: 0x1000\n"
        "\tp_paddr: 0x1000\n"
        "\tp_filesz: 0x10\n"
        "\tp_memsz: 0x20\n"
        "\tp_flags:   read   write \n"
        "\tp_align: 0x1000\n"
        "\nOmbrixLib Verbose: [cpu0]\n"
        "Successfully flashed ELF into memory. Entry point: 0X1000, Program start: 0X1000, Program end: "
        "0X101C\n\n");
}

TEST(ProgramLoader, PrintProgramHeaderFlags) {
    struct Case {
        uint32_t flags;
        const char* shown;
    };
    const Case cases[] = {
        {PF_X | PF_W | PF_R, "  execute   read   write "},
        {PF_R, "  read "},
        {PF_W, "  write "},
        {0, ""},
    };
    for (const Case& c : cases) {
        GElf_Phdr header{};
        header.p_type = PT_LOAD;
        header.p_flags = c.flags;
        header.p_offset = 0x40;
        header.p_vaddr = 0x100002000;  // printed cut to 32 bits
        header.p_paddr = 0x2000;
        header.p_filesz = 0x10;
        header.p_memsz = 0x18;
        header.p_align = 8;
        test_support::PrintCapture capture;
        PrintProgramHeader(kName, header);
        EXPECT_EQ(capture.print_text(), std::string("---- Program header information\n"
                                                    "\tp_type: 0x1\n"
                                                    "\tp_offset: 0x40\n"
                                                    "\tp_vaddr: 0x2000\n"
                                                    "\tp_paddr: 0x2000\n"
                                                    "\tp_filesz: 0x10\n"
                                                    "\tp_memsz: 0x18\n"
                                                    "\tp_flags: ") +
                                            c.shown + "\n\tp_align: 0x8\n");
    }
}

TEST(ProgramLoader, Write2MemoryChunks) {
    struct Case {
        Bytes bytes;
        bool swap;
        std::vector<TestMemory::Write> writes;
        uint32_t lowest, highest;
    };
    const Case cases[] = {
        {{}, false, {}, 0xFFFFFFFF, 0},
        {{1, 2, 3, 4, 5}, false, {{0x100, 4, {1, 2, 3, 4}}, {0x104, 1, {5}}}, 0x100, 0x104},
        {{1, 2, 3, 4, 5, 6}, true, {{0x100, 4, {4, 3, 2, 1}}, {0x104, 2, {6, 5}}}, 0x100, 0x104},
        {{1, 2}, false, {{0x100, 2, {1, 2}}}, 0x100, 0x100},
    };
    for (const Case& c : cases) {
        TestMemory memory;
        uint32_t lowest = 0xFFFFFFFF;
        uint32_t highest = 0;
        EXPECT_EQ(Write2Memory(kName, 0x100, static_cast<uint32_t>(c.bytes.size()), c.bytes.data(), lowest,
                               highest, c.swap, &memory),
                  1);
        EXPECT_EQ(memory.writes(), c.writes) << c.bytes.size();
        EXPECT_EQ(lowest, c.lowest) << c.bytes.size();
        EXPECT_EQ(highest, c.highest) << c.bytes.size();
    }
}

TEST(ProgramLoader, SectionLoading) {
    test_support::TempDir dir;
    const std::string path = multi_segment(dir, ElfClass::elf32);
    const std::string dynamic = iss_test::compile_c(dir, "dynamic", "int main(void) { return 0; }\n", {});
    ASSERT_NE(elf_version(EV_CURRENT), EV_NONE);

    // Every section of `file` through FlashELFSection; the result of the first one that fails, or 1.
    auto load_sections = [](const std::string& file, TestMemory& memory, std::string& text) {
        test_support::PrintCapture capture;
        const int fd = open(file.c_str(), O_RDONLY);
        Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
        size_t names = 0;
        elf_getshdrstrndx(elf, &names);
        uint32_t lowest = 0xFFFFFFFF;
        uint32_t highest = 0;
        int result = 1;
        for (Elf_Scn* s = elf_nextscn(elf, nullptr); s != nullptr && result == 1; s = elf_nextscn(elf, s)) {
            result = FlashELFSection(kName, &memory, lowest, highest, false, true, elf, s, names);
        }
        elf_end(elf);
        close(fd);
        text = capture.text();
        return result;
    };

    TestMemory memory;
    std::string text;
    ASSERT_EQ(load_sections(path, memory, text), 1) << text;
    EXPECT_EQ(memory.bytes(0x10000, 8), (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
    EXPECT_EQ(memory.bytes(0x20000, 6), (Bytes{'o', 'm', 'b', 'r', 'i', 'x'}));
    EXPECT_EQ(memory.bytes(0x30000, 5), (Bytes{0xef, 0xbe, 0xad, 0xde, 0xaa}));
    EXPECT_EQ(memory.bytes(0x30005, 9), Bytes(9, 0));
    EXPECT_EQ(memory.written_count(), 8u + 6u + 5u + 9u);  // symbol and string tables are not allocated
    EXPECT_NE(text.find("\tloading section .text: 0x00010000-0x00010008\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tinitializing section .bss: 0x00030005-0x0003000e\n"), std::string::npos) << text;

    // A memory that ends where .data begins: .text and .rodata are loaded, .data is refused whole, with the
    // report of its first write.
    TestMemory short_memory(0x30000);
    EXPECT_EQ(load_sections(path, short_memory, text), 0);
    EXPECT_NE(
        text.find(error_header(397) +
                  "Cannot access memory @ 0x00030000. Check that DebugModule is bound to this memory.\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(short_memory.written_count(), 8u + 6u);

    TestMemory refused;
    EXPECT_EQ(load_sections(dynamic, refused, text), 0);
    EXPECT_NE(text.find(error_header(233) + "Shared libraries are not supported.\n"), std::string::npos)
        << text;

    TestMemory zeroed;
    uint32_t lowest = 0xFFFFFFFF;
    uint32_t highest = 0;
    EXPECT_EQ(InitToZero(kName, &zeroed, lowest, highest, false, 0x5001, 0x10003), 1);
    EXPECT_EQ(zeroed.written_count(), 0x10003u);
    EXPECT_EQ(zeroed.bytes(0x5001, 0x10003), Bytes(0x10003, 0));
    EXPECT_EQ(lowest, 0x5001u);
    EXPECT_EQ(highest, 0x15001u);
}
