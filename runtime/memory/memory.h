// What the memory half of the data layer offers every layer above it: emulated conventional
// memory with its segment:offset addresses, the static heap and dynamic blocks, DEF SEG, PEEK and
// POKE, array descriptors, and memory-image files and file handles.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/strings/rounding.h"

struct vxs;

// Segment S and offset O always denote byte S * 16 + O; every segment:offset pair lies inside.
inline constexpr size_t cmem_size = 1114099;
inline constexpr uint32_t cmem_dblock_offset = 0x500;
inline constexpr uint32_t cmem_static_base_offset = 0x10500;
inline constexpr uint32_t cmem_dynamic_top_offset = 0xA0000;

// The static heap starts with one block of this size and grows by abandoning it for a larger one.
inline constexpr size_t mem_static_initial_size = 1048576;

// The dynamic conventional-memory blocks are tracked in a table of at most this many records.
inline constexpr uint32_t cmem_dynamic_link_records = 147136;

// One dynamic conventional-memory block. The list runs from the highest block downward; `end` is
// the top of the gap the block was carved from, so a gap lies between one block's start and the
// next block's end.
struct cmem_dynamic_link_type {
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    uint32_t size = 0;
    uint32_t index = 0;  // own position in the link table
    cmem_dynamic_link_type* next = nullptr;
};

// Frees what the static heap obtained from the system.
struct mem_static_block_free {
    void operator()(uint8_t* block) const { std::free(block); }
};

// Conventional memory's bytes, zero as the process starts: the pages are the system's zero pages
// until first written, so a process that never touches most of them never pays for them.
alignas(16) extern uint8_t conventional_memory_bytes[cmem_size];

// The whole emulated memory model of one run. `cmem` is zeroed at start-up; the BIOS data area,
// the default data segment and the static arrays live at fixed places inside it. The state also
// owns every static-heap block it ever obtained: a grown heap abandons its old block for new
// allocations but keeps it alive, because addresses handed out from it stay in use. Not copyable.
struct memory_state {
    uint8_t* cmem = conventional_memory_bytes;  // cmem_size bytes
    uint8_t* dblock = nullptr;                  // cmem + 0x500, the default data segment
    uint8_t* defseg = nullptr;                  // the current DEF SEG segment * 16
    uint32_t vxs_cmem_sp = 0x100;               // strings in the default data segment grow up
    uint32_t cmem_sp = 0x10000;                 // the emulated stack grows down
    uint8_t* nothingvalue = nullptr;         // 8 zero bytes at the top of the default data segment
    uint8_t* cmem_static_base = nullptr;     // cmem + 0x10500
    uint8_t* cmem_static_pointer = nullptr;  // next static array in conventional memory
    uint8_t* cmem_dynamic_base = nullptr;    // lowest dynamic block, initially cmem + 0xA0000

    // The static heap: the current block, its next free byte and its end.
    uint8_t* mem_static = nullptr;
    uint8_t* mem_static_pointer = nullptr;
    uint8_t* mem_static_limit = nullptr;
    size_t mem_static_size = mem_static_initial_size;
    std::vector<std::unique_ptr<uint8_t, mem_static_block_free>> mem_static_blocks;

    // The dynamic blocks: the link table (obtained on first use), the list head, the next
    // never-used record and the stack of released record indices.
    std::unique_ptr<cmem_dynamic_link_type[]> cmem_dynamic_link;
    cmem_dynamic_link_type* cmem_dynamic_link_first = nullptr;
    uint32_t cmem_dynamic_next_link = 0;
    std::unique_ptr<uint32_t[]> cmem_dynamic_free_list;
    uint32_t cmem_dynamic_free_link = 0;

    memory_state() = default;
    memory_state(const memory_state&) = delete;
    memory_state& operator=(const memory_state&) = delete;
};

extern memory_state memory;

// Resets the emulated memory and the static heap to their start-up state: `cmem` zeroed, the
// emulated stack lowered by 8 over `nothingvalue`, DEF SEG at segment 0x0050, a fresh 1 MiB static
// heap, no dynamic blocks. Everything placed in memory before goes with it.
void memory_init();
// What a reset of emulated memory asks of the layers above: a program that keeps descriptors of
// arrays it placed there forgets them, since the reset takes the arrays with it. Installed once,
// before any thread runs (the editor's arrays install theirs as the program loads); nothing
// installed, nothing is asked.
struct memory_hooks {
    void (*forget_placed)() = nullptr;
};
void memory_install_hooks(const memory_hooks& hooks);

// ---- Static heap ----

// Scratch memory in 8-byte steps; released only by restoring a recorded `mem_static_pointer`.
uint8_t* mem_static_malloc(uint32_t size);
// Sets `mem_static_pointer` to `address` if it lies within the current block (its end included),
// else back to the block's start.
void mem_static_restore(uint8_t* address);

// ---- Dynamic conventional-memory blocks ----

uint8_t* cmem_dynamic_malloc(uint32_t size);
void cmem_dynamic_free(uint8_t* address);

// ---- DEF SEG, PEEK and POKE ----

void sub_defseg(int32_t segment, int32_t passed);
int32_t func_peek(int32_t offset);
void sub_poke(int32_t offset, int32_t value);

// ---- Arrays ----

// Flag bits of an array descriptor.
inline constexpr int64_t ARRAY_ALLOCATED = 1;
inline constexpr int64_t ARRAY_DECLARED = 2;  // set on every array the program declares
inline constexpr int64_t ARRAY_IN_CMEM = 4;

// One dimension as a descriptor keeps it.
struct array_dimension {
    int64_t lbound = 0;
    int64_t count = 0;  // upper bound - lower bound + 1
    int64_t multiplier = 0;
};

// An array's descriptor: a record of 64-bit fields in the static heap. `data_start` and `flags`
// are followed directly by one `array_dimension` per dimension, the last dimension first and the
// first dimension last, and then the lock reference; the record of an n-dimensional array is
// therefore 8 * (3n + 3) bytes. The first index varies fastest: the multiplier of dimension 1 is
// 1 and each next one is the previous multiplier times the previous count. Reach the dimension
// groups only through `array_dim`, which knows the order.
struct array_descriptor {
    int64_t data_start = 0;  // address of the element with every index at its lower bound
    int64_t flags = 0;
};

// Bytes of the descriptor record of an array with `dimensions` dimensions.
constexpr uint32_t array_descriptor_bytes(int32_t dimensions) {
    return static_cast<uint32_t>(8 * (3 * dimensions + 3));
}

// Dimension d (1 = first) of an array of n dimensions.
inline array_dimension& array_dim(array_descriptor* a, int32_t d, int32_t n) {
    return reinterpret_cast<array_dimension*>(a + 1)[n - d];
}
inline const array_dimension& array_dim(const array_descriptor* a, int32_t d, int32_t n) {
    return reinterpret_cast<const array_dimension*>(a + 1)[n - d];
}
// The lock reference of the memory-block facility; this runtime keeps it empty (0).
inline int64_t& array_lock_reference(array_descriptor* a, int32_t n) {
    return *reinterpret_cast<int64_t*>(reinterpret_cast<array_dimension*>(a + 1) + n);
}

// Bounds check of one index: `offset` is index - lower bound in 64-bit two's complement, so an
// index below the lower bound is a huge unsigned value and fails like one above. On failure
// raises error 9 and returns 0, so the access stays inside the array.
uint64_t array_check(uint64_t offset, uint64_t count);

// Declared bounds of one dimension, as the program writes them.
struct array_bounds {
    int64_t lower = 0;
    int64_t upper = 0;
};

// Places an array of `n` dimensions (`bounds` first dimension first) that the program addresses by
// segment and offset: descriptor from the static heap, data at `cmem_static_pointer` on a 16-byte
// boundary, zeroed, flags 7. Error 257 (which ends the run) when the conventional-memory static
// area is exhausted or the data exceeds one 64 KB segment.
array_descriptor* array_place_cmem(int32_t n, const array_bounds* bounds, int32_t element_size);
// Places an array that is never addressed by segment and offset: descriptor and data from the
// static heap, zeroed, flags 3.
array_descriptor* array_place_static(int32_t n, const array_bounds* bounds, int32_t element_size);

// The integer a subscript stands for: integers as they are; floating values rounded to nearest
// with ties to even, any value outside the 32-bit range (or NaN) becoming -2147483648, which then
// fails the bounds check.
template <typename T>
    requires std::integral<T> || std::floating_point<T>
inline int64_t array_index(T value) {
    if constexpr (std::integral<T>) {
        return static_cast<int64_t>(value);
    } else {
        return round_half_even_i32(static_cast<double>(value));
    }
}

// The checked element number of the element with `indices` (first index first, `n` of them): each
// index is bounds-checked in its dimension (error 9 takes offset 0 there), then the offsets are
// summed times their multipliers. Multiply by the element size for the byte offset (VARPTR).
int64_t array_element_number(const array_descriptor* a, int32_t n, const int64_t* indices);

// The element number for subscripts of any numeric type, converted as `array_index` does.
template <typename... Index>
inline int64_t array_element_number_of(const array_descriptor* a, Index... indices) {
    const int64_t converted[] = {array_index(indices)...};
    return array_element_number(a, static_cast<int32_t>(sizeof...(Index)), converted);
}

// The address of an element: data start + element size * checked element number.
template <typename... Index>
inline uint8_t* array_element(const array_descriptor* a, int32_t element_size, Index... indices) {
    const int64_t number = array_element_number_of(a, indices...);
    return reinterpret_cast<uint8_t*>(a->data_start) + number * element_size;
}

// VARSEG of any element of an array in `cmem`: the segment of its first byte.
int32_t array_varseg(const array_descriptor* a);
// VARPTR of an element: its byte offset from the data start (which lies on a segment boundary).
template <typename... Index>
inline int64_t array_varptr(const array_descriptor* a, int32_t element_size, Index... indices) {
    return array_element_number_of(a, indices...) * element_size;
}

// LBOUND and UBOUND of dimension `d` of an `n`-dimensional array; error 9 and 0 for a dimension
// outside 1..n or an array that is not allocated.
int64_t func_lbound(const array_descriptor* a, int32_t d, int32_t n);
int64_t func_ubound(const array_descriptor* a, int32_t d, int32_t n);

// VARPTR$: a temporary 3-byte string of the type code and the offset, low byte first.
vxs* func_varptr_helper(uint8_t type, uint16_t offset);

// ---- Memory-image files and file handles ----

// One open numbered file. Only CLOSE reaches these records in the editor; they carry what closing
// needs: whether the record is live, the access and sharing requested at opening, the file number
// it answers to, its buffers and the operating system's handle. The descriptor is closed only by
// `gfs_close`, never by a destructor, so a record is moved but not copied.
struct gfs_file_struct {
    uint64_t id = 0;  // serial number from the running counter of `files_state`
    uint8_t open = 0;
    uint8_t read = 0;
    uint8_t write = 0;
    uint8_t lock_read = 0;
    uint8_t lock_write = 0;
    int32_t fileno = 0;  // 0 when no file number refers to the record
    std::vector<uint8_t> buffer;
    int fd = -1;
    uint8_t scrn = 0;  // the screen device instead of a disk file

    gfs_file_struct() = default;
    gfs_file_struct(gfs_file_struct&&) noexcept = default;
    gfs_file_struct& operator=(gfs_file_struct&&) noexcept = default;
    gfs_file_struct(const gfs_file_struct&) = delete;
    gfs_file_struct& operator=(const gfs_file_struct&) = delete;
};

// The file-number table (file number -> handle index, -1 when the number is free; grows on
// demand), the handle table with its stack of released indices (reused first), the special
// handles of the network facility and the handle of the debugging-watch connection, and the
// scratch buffer that holds the last converted file name, and the files (their full paths) that
// failed to load in this run, whose old contents a save keeps before it replaces them, and what
// the run last saw of each file it loaded or saved, so that a save notices another program's
// change.
struct file_version {
    bool exists = false;
    bool hashed = false;  // `hash` covers the whole file
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    uint64_t hash = 0;
};
struct known_file {
    std::string path;  // full path, links resolved
    file_version version;
};
struct files_state {
    std::vector<int32_t> gfs_fileno;
    std::vector<gfs_file_struct> gfs_file;
    std::vector<int32_t> gfs_freed;
    uint64_t gfs_next_id = 1;
    std::vector<int32_t> special_handles;
    int32_t vwatch = -1;
    std::vector<char> path_buffer;
    std::vector<std::string> failed_loads;
    std::vector<known_file> known_versions;

    // The handles own open descriptors: the tables are never copied.
    files_state() = default;
    files_state(const files_state&) = delete;
    files_state& operator=(const files_state&) = delete;
};

extern files_state files;

// Closes whatever disk files a previous run left open and empties both tables.
void files_init();

// The name as the operating system takes it: the bytes up to the first zero byte, with every "/"
// turned into the native directory separator. The caller's string is unchanged; the result stays
// valid until the next call.
const char* filepath_fix_directory(const vxs* name);

// BSAVE name, offset, length: a 7-byte header (0xFD, segment, offset, length with 0 for 65,536)
// and then `length` bytes from DEF SEG + offset, saved by `save_file_bytes`. Errors 6, 64, 57 and
// 61.
void sub_bsave(vxs* name, int32_t offset, int32_t length);
// What a save may write to: any file, or (BSAVE) only a regular file, so that a program's save
// never goes to a device or a pipe and reports success while nothing was kept.
enum class save_to { any_file, regular_file };
// Saves the `header_length` bytes at `header` followed by the `length` bytes at `data` to the
// file at `path` so that the file stays what it was: a symbolic link is followed to the file it
// leads to (created when it is not there yet); a regular file is replaced by a complete new one
// renamed over it when the new one can take its place unchanged (one link, a directory that lets
// the user create and rename, owner, group and mode kept), else written in place after a copy
// to NAME.bak where the directory allows (no room for the copy means no write at all); a device
// is written where it is, unless `to` asks for a regular file. A file that failed to load in this
// run is first kept as NAME.damaged (.1, .2, ...), and one that another program changed since
// this run last loaded or saved it as NAME.changed (.1, .2, ...). Abandoned temporaries of
// earlier saves in the directory are removed. The whole check and replacement holds the writers'
// lock (below). Returns 0, or the error code of the failure: 64 the
// file cannot be opened or created (or is not a regular file where one is asked for, or an old
// version cannot be kept), 61 the disk is full, 57 any other write failure. BSAVE and the level
// tool's outputs use it.
int32_t save_file_bytes(const char* path, const uint8_t* header, size_t header_length,
                        const uint8_t* data, size_t length, save_to to = save_to::any_file);
// Removes the temporaries in `directory` that an earlier save or export left (files and folders
// named ".korel-save-PID-" and twelve hex digits): those of this user whose writer process has
// gone or that have not changed for a minute, a folder with the files in it. Anything else stays.
void remove_abandoned_temporaries(const std::string& directory);
// The file a save of `path` writes: the name every symbolic link leads to (a regular file by
// its full path); empty when the name cannot be followed.
std::string save_target_path(const char* path);

// ---- Two writers of one file ----

// The writers' lock: an exclusive advisory lock (flock) on the directory that holds the file a
// save of `path` writes, held for the life of the object. Every save (`save_file_bytes`) holds it
// while it checks the old file and replaces it, and a writer that looks at the file before it
// saves holds it across both, so two writers of one file (the editor's F3, the level tool's
// outputs) never replace a version the other wrote meanwhile unseen. A file renamed over the old
// one does not escape it, and it leaves no file behind. A directory this thread already holds is
// taken again at no cost; one that cannot be opened is not locked (the save goes on), nor is the
// folder of a device or a pipe, which is written where it is. A lock another holds for more than
// 5 seconds is not waited for longer: the save goes on without it.
class writers_lock {
   public:
    explicit writers_lock(const char* path);
    ~writers_lock();
    writers_lock(const writers_lock&) = delete;
    writers_lock& operator=(const writers_lock&) = delete;

   private:
    int32_t slot_ = -1;  // the held directory of this thread, -1 when none was locked
};

// Remembers the file at `path` as it is now (or that it is not there), as a load saw it: a later
// save of it that finds another version there keeps that one first (NAME.changed). A reader that
// may write the same file afterwards calls it before it reads.
void note_version_seen(const std::string& path);

// The file a save of `path` would replace, read as it is now, with what a save compares it by.
struct outside_file {
    bool exists = false;         // something is there
    bool regular = false;        // it is a regular file
    bool whole = false;          // `bytes` holds all of it (not past the bound of a hashed file)
    std::vector<uint8_t> bytes;  // its bytes, when `whole`
    std::string target;          // the file a save writes (links followed)
    file_version version;        // as the save that follows compares it
};
outside_file read_outside_file(const char* path);
// What the next save of `path` does with the version `file` read by `read_outside_file`:
// `taken_in` when the caller's data already hold it (nothing is kept), `kept_as_changed` or
// `kept_as_damaged` to keep it as NAME.changed or NAME.damaged (.1, ...) now. From then on the
// save counts that version as seen. False when the copy could not be made (nothing changed).
enum class outside_keep { taken_in, kept_as_changed, kept_as_damaged };
bool settle_outside_file(const outside_file& file, outside_keep keep);
// BLOAD name [, offset]: the block goes to DEF SEG + offset when an offset is given, else to the
// segment:offset of the header. Opening never waits: what is not a regular file is refused with
// 54, like a file that is not a memory image. Errors 6, 53 and 54.
void sub_bload(vxs* name, int32_t offset, int32_t passed);

// CLOSE [#n]: without a number every special handle but the watch connection and every numbered
// file; a negative number closes that special handle; a free number is ignored.
void sub_close(int32_t file_number, int32_t passed);
void gfs_close_all_files();
// Closes one handle and frees its file number; an index outside the table or a record that is
// neither open nor the screen device is ignored.
void gfs_close(int32_t handle);
