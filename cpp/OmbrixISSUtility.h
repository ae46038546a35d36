#pragma once

#include <gelf.h>

#include <cstdint>
#include <cstdio>

class IDebuggable;

// Program loader: writes an ELF executable or a raw image into a processor model's memory. Every function
// returns 1 on success and 0 on failure; each failure is reported once in the name of `name`. Addresses and
// sizes are 32-bit: the memories loaded this way belong to 32-bit processors. A segment, section or image
// that does not fit the memory (IDebuggable::size) is refused before anything of it is written.
//
// `lowest` and `highest` track what was written: the lowest address, and the start address of the highest
// 1- to 4-byte chunk. The caller sets their initial values (flashmemory does).

// Loads `path`, chosen by its last three characters: "elf" or "bin" (case matters, no dot required). An
// ELF file gives its entry point and the written range; a raw image is copied word by word from address 0
// and gives entry 0, lowest 0 and highest = its size. A file that cannot be opened ends the process (code 2).
int flashmemory(const char* path, const char* name, IDebuggable* memory, uint32_t& entry, uint32_t& lowest,
                uint32_t& highest, bool swap, bool verbose);

// Writes the program header `index` of `elf` (opened over `file`): the file bytes of a PT_LOAD segment, then
// zeros up to its memory size. Other header types write nothing; PT_INTERP (a dynamically linked program)
// fails.
int FlashELFSegment(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
                    bool verbose, Elf* elf, uint64_t index, FILE* file);

// Writes `size` bytes at `address` in chunks of 4 (the last chunk as 2 + 1, 2 or 1 bytes); with `swap`
// every word and half word is byte-reversed.
int Write2Memory(const char* name, uint32_t address, uint32_t size, const uint8_t* bytes, uint32_t& lowest,
                 uint32_t& highest, bool swap, IDebuggable* memory);

// Prints one program header through OmbrixPrint.
void PrintProgramHeader(const char* name, GElf_Phdr header);

// Section-based loading: writes one allocated section (zeros for SHT_NOBITS). `names_index` is the index
// of the section-name string table.
int FlashELFSection(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
                    bool verbose, Elf* elf, Elf_Scn* section, uint64_t names_index);

// Writes `size` zero bytes at `address`.
int InitToZero(const char* name, IDebuggable* memory, uint32_t& lowest, uint32_t& highest, bool swap,
               uint32_t address, uint32_t size);

// The lines of the loader's own reports, those of the checks it makes beyond the ones its log format fixes:
// each is the line of its definition, just above the function that makes the report.
struct program_loader_report_lines {
    static const int not_regular_file;
    static const int elf_size_unknown;
    static const int no_loadable_segment;
    static const int interpreter_segment;
    static const int segment_outside_file;
    static const int segment_past_address_space;
    static const int section_outside_memory;
    static const int segment_size_unknown;
    static const int segment_seek_failed;
    static const int segment_read_failed;
    static const int raw_size_unknown;
    static const int raw_too_large;
    static const int raw_write_refused;
    static const int raw_read_failed;
};
