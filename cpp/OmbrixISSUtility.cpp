#include "cpp/OmbrixISSUtility.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cpp/IDebuggable.h"
#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/OmbrixIoUtility.h"
#include "cpp/display_redirect.h"

namespace {

const char* const kSource = "cpp/OmbrixISSUtility";

using lines = program_loader_report_lines;

// The lines of Write2Memory's report of a refused write, by the piece of the chunk that was refused.
enum write_report_line : int {
    word_line = 397,             // a whole word of a chunk of 4 bytes or more
    three_half_line = 415,       // the half word of a chunk of 3 bytes
    three_last_byte_line = 422,  // the third byte of a chunk of 3 bytes
    half_line = 439,             // a chunk of 2 bytes
    byte_line = 451,             // a chunk of 1 byte
};

// Segment bytes and zero fill go to memory in pieces of this size, so neither a large segment nor a large
// memory size asks for one big buffer. A multiple of 4: the pieces give the same writes as one buffer would.
constexpr uint32_t kPieceSize = 64 * 1024;
// Static source for the zero fills, so they allocate nothing; one write may take at most this many
// bytes from it.
const uint8_t kZeros[kPieceSize] = {};

// One past the last 32-bit address, 0xFFFFFFFF, hence the 64-bit type.
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// Releases what an ELF load holds on every way out of it.
struct OpenElfFile {
    // The struct owns both handles, so it must not be copied: two destructors would release them
    // twice.
    FILE* file = nullptr;
    Elf* elf = nullptr;
    ~OpenElfFile() {
        // The ELF handle works on the file's descriptor, so it has to end before the file closes.
        // It is still null when elf_begin failed.
        if (elf != nullptr) elf_end(elf);
        if (file != nullptr) fclose(file);
    }
};

// Returns 0 so that a caller can report the refused address and fail in one statement.
int memory_refused(int line, const char* name, uint32_t address) {
    OmbrixPrintError(kSource, line, name,
                     "Cannot access memory @ 0x%08x. Check that DebugModule is bound to this memory.\n",
                     static_cast<unsigned>(address));
    return 0;
}

// Up to the whole 4 GiB address space, which a 32-bit size cannot hold.
int write_zeros(const char* name, IDebuggable* memory, uint32_t address, uint64_t size, uint32_t& lowest,
                uint32_t& highest, bool swap) {
    // The remaining size counts down in 64 bits: 150000 bytes go out as 65536, 65536 and 18928.
    while (size > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size, kPieceSize));
        if (!Write2Memory(name, address, piece, kZeros, lowest, highest, swap, memory)) return 0;
        // After a fill that ends exactly at 4 GiB this wraps to 0, but size reaches 0 in the same
        // step and the loop stops.
        address += piece;
        size -= piece;
    }
    return 1;
}

// The memory holds the addresses from 0 to its size - 1; they have 32 bits, whatever size it claims.
uint64_t memory_size_of(const IDebuggable* memory) { return std::min(memory->size(), kAddressSpace); }

// Whether `size` bytes at `address` lie inside the memory.
bool fits_memory(uint64_t address, uint64_t size, const IDebuggable* memory) {
    const uint64_t memory_size = memory_size_of(memory);
    return size == 0 || (address < memory_size && size <= memory_size - address);
}

// The line of Write2Memory's report for a write refused at `address`, inside the `length` bytes that it
// writes from `start` on, chunk by chunk.
int write_line(uint64_t start, uint64_t length, uint64_t address) {
    const uint64_t chunk = start + (address - start) / 4 * 4;
    const uint64_t remaining = length - (chunk - start);
    if (remaining >= 4) return word_line;
    if (remaining == 3) return address - chunk < 2 ? three_half_line : three_last_byte_line;
    return remaining == 2 ? half_line : byte_line;
}

// Bytes that do not all lie inside the memory are refused before anything is written, with the report that
// their writes would give at the first address outside the memory: the first of them, or the memory's end.
// That report has 32 bits for the address; an address at or past 4 GiB is left to the caller's own text
// (false).
bool refuse_outside_memory(const char* name, const IDebuggable* memory, uint64_t start, uint64_t size,
                           const std::function<int(uint64_t)>& line_of) {
    const uint64_t outside = std::max(start, memory_size_of(memory));
    if (outside >= kAddressSpace || size > kAddressSpace) return false;
    memory_refused(line_of(outside), name, static_cast<uint32_t>(outside));
    return true;
}

// Asks the open descriptor rather than the path, so the size belongs to the file being read, and
// the read position stays where it is.
bool file_size_of(FILE* file, uint64_t& size) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

}  // namespace

const int lines::segment_past_address_space = __LINE__;

namespace {

void report_past_address_space(const char* name, uint64_t index, uint64_t address, uint64_t size) {
    OmbrixPrintError(kSource, lines::segment_past_address_space, name,
                     "Program header %llu does not fit in the 32-bit address space (address %#llx, %#llx "
                     "bytes)\n",
                     static_cast<unsigned long long>(index), static_cast<unsigned long long>(address),
                     static_cast<unsigned long long>(size));
}

}  // namespace

const int lines::interpreter_segment = __LINE__;
const int lines::segment_outside_file = __LINE__;

namespace {

// A program header the loader may write: dynamically linked programs are refused, and a PT_LOAD segment must
// lie inside the file, the 32-bit address space and the memory. Checked for every header before anything is
// written, so a bad file leaves the memory untouched.
int check_program_header(const char* name, const GElf_Phdr& header, uint64_t index, uint64_t file_size,
                         const IDebuggable* memory) {
    if (header.p_type == PT_INTERP) {
        OmbrixPrintError(kSource, lines::interpreter_segment, name, "Shared libraries are not supported.\n");
        return 0;
    }
    if (header.p_type != PT_LOAD) return 1;
    if (header.p_offset > file_size || header.p_filesz > file_size - header.p_offset) {
        OmbrixPrintError(
            kSource, lines::segment_outside_file, name,
            "Program header %llu lies outside the file (offset %#llx, %#llx bytes, file of %#llx "
            "bytes)\n",
            static_cast<unsigned long long>(index), static_cast<unsigned long long>(header.p_offset),
            static_cast<unsigned long long>(header.p_filesz), static_cast<unsigned long long>(file_size));
        return 0;
    }
    const uint64_t extent = std::max(header.p_filesz, header.p_memsz);
    if (fits_memory(header.p_vaddr, extent, memory)) return 1;
    // The file's bytes are written first, then the zero fill after them.
    const uint64_t zeros_at = header.p_vaddr + header.p_filesz;
    const auto line_of = [&](uint64_t address) {
        return address < zeros_at ? write_line(header.p_vaddr, header.p_filesz, address)
                                  : write_line(zeros_at, header.p_memsz - header.p_filesz, address);
    };
    if (refuse_outside_memory(name, memory, header.p_vaddr, extent, line_of)) return 0;
    report_past_address_space(name, index, header.p_vaddr, extent);
    return 0;
}

}  // namespace

const int lines::elf_size_unknown = __LINE__;
const int lines::no_loadable_segment = __LINE__;

namespace {

int load_elf(const char* path, const char* name, IDebuggable* memory, uint32_t& entry, uint32_t& lowest,
             uint32_t& highest, bool swap, bool verbose) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        OmbrixPrintError(kSource, 120, name, "ELF library initialization failed : %s\n", elf_errmsg(-1));
    }
    OpenElfFile open;
    open.file = openFileOrExit(name, path, "rb");
    open.elf = elf_begin(fileno(open.file), ELF_C_READ, nullptr);
    if (open.elf == nullptr) {
        OmbrixPrintError(kSource, 125, name, " elf_begin() failed : %s\n", elf_errmsg(-1));
        return 0;
    }
    if (elf_kind(open.elf) != ELF_K_ELF) {
        OmbrixPrintError(kSource, 133, name, "The file %s has an invalid binary format\n", path);
        return 0;
    }
    GElf_Ehdr header;
    if (gelf_getehdr(open.elf, &header) == nullptr) {
        OmbrixPrintError(kSource, 139, name, "Cannot read executable header: %s\n", elf_errmsg(-1));
        return 0;
    }
    entry = static_cast<uint32_t>(header.e_entry);
    lowest = 0xFFFFFFFF;
    highest = 0;
    if (verbose) {
        OmbrixPrintVerbose(name, "Flashing code into memory, program entry point will be at %#lx\n",
                           static_cast<unsigned long>(entry));
    }
    size_t count = 0;
    if (elf_getphdrnum(open.elf, &count) != 0) {
        OmbrixPrintError(kSource, 153, name, " elf_getphdrnum ()  failed : %s\n", elf_errmsg(-1));
        return 0;
    }
    uint64_t file_size = 0;
    if (!file_size_of(open.file, file_size)) {
        OmbrixPrintError(kSource, lines::elf_size_unknown, name, "Cannot read the size of the file %s\n",
                         path);
        return 0;
    }
    // A relocatable object, a truncated header table (libelf then counts only the headers inside the file)
    // or a file of empty segments would otherwise "load" without writing a byte.
    bool loads_something = false;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr segment;
        if (gelf_getphdr(open.elf, static_cast<int>(i), &segment) == nullptr) {
            OmbrixPrintError(kSource, 306, name, " gelf_getphdr ()  failed : %s\n", elf_errmsg(-1));
            return 0;
        }
        if (!check_program_header(name, segment, i, file_size, memory)) return 0;
        if (segment.p_type == PT_LOAD && (segment.p_filesz > 0 || segment.p_memsz > 0))
            loads_something = true;
    }
    if (!loads_something) {
        OmbrixPrintError(kSource, lines::no_loadable_segment, name, "The file %s has no loadable segment\n",
                         path);
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!FlashELFSegment(name, memory, lowest, highest, swap, verbose, open.elf, i, open.file)) return 0;
    }
    if (verbose) {
        OmbrixPrintVerbose(
            name,
            "Successfully flashed ELF into memory. Entry point: %#X, Program start: %#X, Program "
            "end: %#X\n",
            static_cast<unsigned>(entry), static_cast<unsigned>(lowest), static_cast<unsigned>(highest));
    }
    return 1;
}

}  // namespace

const int lines::raw_size_unknown = __LINE__;
const int lines::raw_too_large = __LINE__;
const int lines::raw_write_refused = __LINE__;
const int lines::raw_read_failed = __LINE__;

namespace {

int load_raw(const char* path, const char* name, IDebuggable* memory, uint32_t& entry, uint32_t& lowest,
             uint32_t& highest, bool swap) {
    FILE* file = openFileOrExit(name, path, "rb");
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        OmbrixPrintError(kSource, lines::raw_size_unknown, name, "Cannot read the size of the file %s\n",
                         path);
        fclose(file);
        return 0;
    }
    // Copied from address 0 on, a larger image would wrap around and overwrite its own start.
    if (static_cast<uint64_t>(size) >= kAddressSpace) {
        OmbrixPrintError(kSource, lines::raw_too_large, name,
                         "The file %s does not fit in the 32-bit address space\n", path);
        fclose(file);
        return 0;
    }
    // Whole words are written, the last one filled up with zeros.
    const uint64_t written = (static_cast<uint64_t>(size) + 3) / 4 * 4;
    if (!fits_memory(0, written, memory)) {
        // The size is below 4 GiB here, so the report can name the memory's end.
        refuse_outside_memory(name, memory, 0, written, [](uint64_t) { return lines::raw_write_refused; });
        fclose(file);
        return 0;
    }
    entry = 0;
    lowest = 0;
    highest = static_cast<uint32_t>(size);
    uint32_t address = 0;
    for (;;) {
        uint32_t word = 0;
        const size_t read = fread(&word, 1, sizeof word, file);
        if (read == 0) break;
        // The whole word is reversed, also a last word that the file filled only partly.
        if (swap) word = __builtin_bswap32(word);
        if (memory->write(address, reinterpret_cast<const uint8_t*>(&word), 4) == -1) {
            fclose(file);
            return memory_refused(lines::raw_write_refused, name, address);
        }
        address += 4;
        if (read < sizeof word) break;
    }
    if (ferror(file)) {
        OmbrixPrintError(kSource, lines::raw_read_failed, name, "Cannot read the file %s\n", path);
        fclose(file);
        return 0;
    }
    OmbrixPrint("ISS: Code flashed in LMB BRAM from 0x0 to 0x%x\n", static_cast<unsigned>(address));
    fclose(file);
    return 1;
}

}  // namespace

const int lines::not_regular_file = __LINE__;
int flashmemory(const char* path, const char* name, IDebuggable* memory, uint32_t& entry, uint32_t& lowest,
                uint32_t& highest, bool swap, bool verbose) {
    const size_t length = strlen(path);
    const char* extension = length >= 3 ? path + length - 3 : "";
    const bool elf = strcmp(extension, "elf") == 0;
    if (!elf && strcmp(extension, "bin") != 0) {
        OmbrixPrintError(kSource, 70, name, "The file %s has an invalid binary extension\n", path);
        return 0;
    }
    // A directory opens for reading but has no bytes; a pipe or device would block or never end. A path that
    // does not exist is left to the open, which ends the process.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        OmbrixPrintError(kSource, lines::not_regular_file, name, "The file %s is not a regular file\n", path);
        return 0;
    }
    if (elf) return load_elf(path, name, memory, entry, lowest, highest, swap, verbose);
    return load_raw(path, name, memory, entry, lowest, highest, swap);
}

const int lines::segment_size_unknown = __LINE__;
const int lines::segment_seek_failed = __LINE__;
const int lines::segment_read_failed = __LINE__;
int FlashELFSegment(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
                    bool verbose, Elf* elf, uint64_t index, FILE* file) {
    GElf_Phdr segment;
    if (index > static_cast<uint64_t>(INT32_MAX) ||
        gelf_getphdr(elf, static_cast<int>(index), &segment) == nullptr) {
        OmbrixPrintError(kSource, 306, name, " gelf_getphdr ()  failed : %s\n", elf_errmsg(-1));
        return 0;
    }
    if (verbose) PrintProgramHeader(name, segment);
    uint64_t file_size = 0;
    if (!file_size_of(file, file_size)) {
        OmbrixPrintError(kSource, lines::segment_size_unknown, name,
                         "Cannot read the size of the program file\n");
        return 0;
    }
    if (!check_program_header(name, segment, index, file_size, memory)) return 0;
    // Only loadable segments belong in memory. The others describe parts of them (PT_TLS, PT_GNU_RELRO) or
    // nothing to load at all; writing a TLS header's zero fill would overwrite what follows its template.
    if (segment.p_type != PT_LOAD) return 1;

    // The checks above bound both sizes by the 4 GiB address space, which 32 bits cannot count in full.
    const uint32_t address = static_cast<uint32_t>(segment.p_vaddr);
    const uint64_t file_bytes = segment.p_filesz;
    if (file_bytes > 0) {
        if (fseeko(file, static_cast<off_t>(segment.p_offset), SEEK_SET) != 0) {
            OmbrixPrintError(kSource, lines::segment_seek_failed, name,
                             "Cannot read program header %llu from the file\n",
                             static_cast<unsigned long long>(index));
            return 0;
        }
        std::vector<uint8_t> buffer(std::min<uint64_t>(file_bytes, kPieceSize));
        uint64_t done = 0;
        while (done < file_bytes) {
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(file_bytes - done, kPieceSize));
            if (fread(buffer.data(), 1, piece, file) != piece) {
                OmbrixPrintError(kSource, lines::segment_read_failed, name,
                                 "Cannot read program header %llu from the file\n",
                                 static_cast<unsigned long long>(index));
                return 0;
            }
            if (!Write2Memory(name, address + static_cast<uint32_t>(done), piece, buffer.data(), lowest,
                              highest, swap, memory))
                return 0;
            done += piece;
        }
    }
    if (segment.p_memsz > segment.p_filesz) {
        const uint64_t zeros = segment.p_memsz - segment.p_filesz;
        if (!write_zeros(name, memory, address + static_cast<uint32_t>(file_bytes), zeros, lowest, highest,
                         swap))
            return 0;
    }
    return 1;
}

int Write2Memory(const char* name, uint32_t address, uint32_t size, const uint8_t* bytes, uint32_t& lowest,
                 uint32_t& highest, bool swap, IDebuggable* memory) {
    uint32_t offset = 0;
    while (offset < size) {
        const uint32_t chunk = address + offset;
        const uint32_t remaining = size - offset;
        if (chunk < lowest) lowest = chunk;
        if (chunk > highest) highest = chunk;
        if (remaining >= 4) {
            uint32_t word;
            memcpy(&word, bytes + offset, 4);
            if (swap) word = __builtin_bswap32(word);
            if (memory->write(chunk, reinterpret_cast<const uint8_t*>(&word), 4) == -1) {
                return memory_refused(word_line, name, chunk);
            }
            offset += 4;
            continue;
        }
        if (remaining >= 2) {
            uint16_t half;
            memcpy(&half, bytes + offset, 2);
            if (swap) half = __builtin_bswap16(half);
            if (memory->write(chunk, reinterpret_cast<const uint8_t*>(&half), 2) == -1) {
                return memory_refused(remaining == 3 ? three_half_line : half_line, name, chunk);
            }
            if (remaining == 3 && memory->write(chunk + 2, bytes + offset + 2, 1) == -1) {
                return memory_refused(three_last_byte_line, name, chunk);
            }
            offset += remaining;
            continue;
        }
        if (memory->write(chunk, bytes + offset, 1) == -1) return memory_refused(byte_line, name, chunk);
        offset += 1;
    }
    return 1;
}

// The header fields are narrowed to 32 bits to match the %x format, so a larger value shows its
// low half.
void PrintProgramHeader(const char* /*name*/, GElf_Phdr header) {
    OmbrixPrint("---- Program header information\n");
    OmbrixPrint("\tp_type: 0x%x\n", static_cast<unsigned>(header.p_type));
    OmbrixPrint("\tp_offset: 0x%x\n", static_cast<unsigned>(header.p_offset));
    OmbrixPrint("\tp_vaddr: 0x%x\n", static_cast<unsigned>(header.p_vaddr));
    OmbrixPrint("\tp_paddr: 0x%x\n", static_cast<unsigned>(header.p_paddr));
    OmbrixPrint("\tp_filesz: 0x%x\n", static_cast<unsigned>(header.p_filesz));
    OmbrixPrint("\tp_memsz: 0x%x\n", static_cast<unsigned>(header.p_memsz));
    OmbrixPrint("\tp_flags: ");
    if (header.p_flags & PF_X) OmbrixPrint("  execute ");
    if (header.p_flags & PF_R) OmbrixPrint("  read ");
    if (header.p_flags & PF_W) OmbrixPrint("  write ");
    OmbrixPrint("\n\tp_align: 0x%x\n", static_cast<unsigned>(header.p_align));
}

const int lines::section_outside_memory = __LINE__;
int FlashELFSection(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
                    bool verbose, Elf* elf, Elf_Scn* section, uint64_t names_index) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr) {
        OmbrixPrintError(kSource, 207, name, "ELF getshdr ()  failed : %s.", elf_errmsg(-1));
        return 0;
    }
    if ((header.sh_flags & SHF_ALLOC) == 0 || header.sh_size == 0) return 1;
    const char* section_name = elf_strptr(elf, static_cast<size_t>(names_index), header.sh_name);
    if (section_name == nullptr) {
        OmbrixPrintError(kSource, 227, name, " elf_strptr ()  failed : %s.", elf_errmsg(-1));
        return 0;
    }
    if (strcmp(section_name, ".interp") == 0) {
        OmbrixPrintError(kSource, 233, name, "Shared libraries are not supported.\n");
        return 0;
    }
    if (!fits_memory(header.sh_addr, header.sh_size, memory)) {
        const auto line_of = [&](uint64_t address) {
            return write_line(header.sh_addr, header.sh_size, address);
        };
        if (refuse_outside_memory(name, memory, header.sh_addr, header.sh_size, line_of)) return 0;
        OmbrixPrintError(kSource, lines::section_outside_memory, name,
                         "Section %s does not fit in the memory (address %#llx, %#llx bytes, memory of %#llx "
                         "bytes)\n",
                         section_name, static_cast<unsigned long long>(header.sh_addr),
                         static_cast<unsigned long long>(header.sh_size),
                         static_cast<unsigned long long>(memory->size()));
        return 0;
    }
    // Up to the whole 4 GiB address space, which 32 bits cannot count in full.
    const uint32_t address = static_cast<uint32_t>(header.sh_addr);
    const uint64_t size = header.sh_size;
    if (header.sh_type == SHT_NOBITS) {
        if (verbose) {
            OmbrixPrint("\tinitializing section %s: 0x%08x-0x%08x\n", section_name,
                        static_cast<unsigned>(address), static_cast<unsigned>(address + size));
        }
        return write_zeros(name, memory, address, size, lowest, highest, swap);
    }
    if (verbose) {
        OmbrixPrint("\tloading section %s: 0x%08x-0x%08x\n", section_name, static_cast<unsigned>(address),
                    static_cast<unsigned>(address + size));
    }
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr || data->d_size == 0 || data->d_buf == nullptr) {
        OmbrixPrintError(kSource, 251, name, "Load of data failed");
        return 0;
    }
    if (data->d_size != header.sh_size) {
        OmbrixPrintError(kSource, 256, name, "Mismatch between section size and buffer size");
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data->d_buf);
    for (uint64_t done = 0; done < size; done += kPieceSize) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size - done, kPieceSize));
        if (!Write2Memory(name, address + static_cast<uint32_t>(done), piece, bytes + done, lowest, highest,
                          swap, memory))
            return 0;
    }
    return 1;
}

// The caller picks a range the memory holds and sets the start values of lowest and highest. A
// refused write ends the fill with 0; a size of 0 writes nothing and returns 1.
int InitToZero(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
               uint32_t address, uint32_t size) {
    return write_zeros(name, memory, address, size, lowest, highest, swap);
}
