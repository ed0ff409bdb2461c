// Memory-image files on real files in a temporary directory: the format, loading and saving with
// their checks and errors, and file names.
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

bytes read_file(const fs::path& path) {
    // A file that cannot be opened yields an empty vector, so the size checks in the tests also
    // catch a missing file.
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const bytes& content) {
    // Old content is discarded, which lets the loops reuse one file name. The stream closes on
    // return, so the data is in the file before BLOAD opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

// A memory-image header followed by `data_bytes` bytes of a counting pattern.
bytes image(uint16_t segment, uint16_t offset, uint16_t length_field, size_t data_bytes) {
    // The words are stored low byte first: segment 0x1260 becomes 60 12. The length field is
    // independent of data_bytes, so a header can claim more or less than the file holds.
    bytes b = {0xFD,
               uint8_t(segment),
               uint8_t(segment >> 8),
               uint8_t(offset),
               uint8_t(offset >> 8),
               uint8_t(length_field),
               uint8_t(length_field >> 8)};
    for (size_t i = 0; i < data_bytes; ++i) {
        // The data starts 1, 8, 15, 22, the values the tests below expect in memory; the byte
        // wraps round at 256.
        b.push_back(uint8_t(i * 7 + 1));
    }
    return b;
}

// Because 13 is odd, 256 consecutive bytes all differ, so data shifted by a few bytes does not
// compare equal. Seed 5 gives 5, 18, 31 and so on.
void fill(size_t start, size_t count, uint8_t seed) {
    for (size_t i = 0; i < count; ++i) {
        memory.cmem[start + i] = uint8_t(seed + i * 13);
    }
}

// Returns a copy, so a snapshot taken before a save stays valid when the memory is overwritten
// afterwards.
bytes cmem_bytes(size_t start, size_t count) {
    return bytes(memory.cmem + start, memory.cmem + start + count);
}

}  // namespace

// Gives each test an empty temporary directory and program strings naming files in it, so that
// BSAVE and BLOAD work on real files.
class MemoryImageFiles : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        files_init();
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/korel-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A program string for the file `name` inside the test directory (kept alive by the fixture).
    vxs* name(const std::string& file) {
        names.push_back((dir / file).string());
        // The length is passed explicitly, so a name with a zero byte inside reaches the program
        // string whole.
        return vxs_new_txt_len(names.back().data(), int32_t(names.back().size()));
    }

    fs::path dir;
    // A deque does not move its existing elements when one is appended, so the character pointers
    // given to earlier program strings stay valid; a vector could relocate them.
    std::deque<std::string> names;
};

TEST_F(MemoryImageFiles, bsave_writes_the_header_then_the_block_and_bload_brings_it_back) {
    sub_defseg(0x1260, 1);
    // 26962 bytes is the size of the LEVELS array, 61 * 17 * 13 two-byte elements, and 0x1260 * 16
    // = 0x12600 is where the segment starts.
    fill(0x12600, 26962, 5);
    const bytes saved = cmem_bytes(0x12600, 26962);
    sub_bsave(name("Korel.lev"), 0, 26962);
    ASSERT_EQ(frame.new_error, 0);

    const bytes file = read_file(dir / "Korel.lev");
    // Seven header bytes plus the block. The length 26962 is 0x6952, hence 52 69 at the end of the
    // header.
    ASSERT_EQ(file.size(), 26969u);
    EXPECT_EQ(bytes(file.begin(), file.begin() + 7),
              (bytes{0xFD, 0x60, 0x12, 0x00, 0x00, 0x52, 0x69}));
    EXPECT_EQ(bytes(file.begin() + 7, file.end()), saved);

    // Wiping the block first means the comparison can only succeed with bytes that came from the
    // file.
    std::memset(memory.cmem + 0x12600, 0, 26962);
    sub_bload(name("Korel.lev"), 0, 1);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(cmem_bytes(0x12600, 26962), saved);
}

TEST_F(MemoryImageFiles, block_lengths_and_offsets_map_onto_the_header_and_back) {
    struct length_case {
        int32_t offset;
        int32_t length;
        uint32_t block_offset;
        size_t block_bytes;
        uint8_t length_lo, length_hi;
    };
    // Negative values wrap by 65536: offset -16 becomes 0xFFF0 and length -1 becomes 65535, while
    // -65536 becomes 0. A length of 65536 does not fit the 16-bit field and is stored as 0, just
    // like an empty block; the number of data bytes in the file tells the two apart on loading.
    const length_case cases[] = {
        {0, 0, 0, 0, 0x00, 0x00},           {0, 65536, 0, 65536, 0x00, 0x00},
        {0, -1, 0, 65535, 0xFF, 0xFF},      {0, -65536, 0, 0, 0x00, 0x00},
        {-16, 3, 0xFFF0, 3, 0x03, 0x00},    {65535, 1, 0xFFFF, 1, 0x01, 0x00},
        {-65536, 2, 0x0000, 2, 0x02, 0x00},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "BSAVE offset " << c.offset << ", length " << c.length);
        runtime_init();
        sub_defseg(0x2000, 1);
        const size_t start = 0x20000 + c.block_offset;
        fill(start, c.block_bytes, 9);
        const bytes block = cmem_bytes(start, c.block_bytes);
        sub_bsave(name("block.bin"), c.offset, c.length);
        ASSERT_EQ(frame.new_error, 0);

        const bytes file = read_file(dir / "block.bin");
        ASSERT_EQ(file.size(), 7 + c.block_bytes);
        EXPECT_EQ(bytes(file.begin(), file.begin() + 7),
                  (bytes{0xFD, 0x00, 0x20, uint8_t(c.block_offset), uint8_t(c.block_offset >> 8),
                         c.length_lo, c.length_hi}));
        EXPECT_EQ(bytes(file.begin() + 7, file.end()), block);

        // Loading back to the header's own address restores exactly the block.
        std::memset(memory.cmem + start, 0xAA, c.block_bytes + 1);
        // With 0 as the last argument the offset counts as not given, so the address comes from
        // the header.
        sub_bload(name("block.bin"), 0, 0);
        EXPECT_EQ(frame.new_error, 0);
        EXPECT_EQ(cmem_bytes(start, c.block_bytes), block);
        // The one byte filled beyond the block is a guard: it changes if the load runs too far.
        EXPECT_EQ(memory.cmem[start + c.block_bytes], 0xAA);
    }
}

TEST_F(MemoryImageFiles, a_header_length_of_zero_loads_the_rest_only_from_a_whole_segment_on) {
    struct rest_case {
        size_t rest;
        size_t loaded;
    };
    // The limit is exactly 65536: with 65535 bytes after the header nothing is loaded and no error
    // is raised, with 65536 all are. 70000 shows that such a load may run past one segment.
    const rest_case cases[] = {{0, 0}, {100, 0}, {65535, 0}, {65536, 65536}, {70000, 70000}};
    for (const rest_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rest << " bytes after the header");
        runtime_init();
        // The header names segment 0x1000, but the load passes an offset, so the data belongs at
        // DEF SEG 0x3000.
        const bytes file = image(0x1000, 0, 0, c.rest);
        write_file(dir / "rest.bin", file);
        sub_defseg(0x3000, 1);
        std::memset(memory.cmem + 0x30000, 0xAA, c.rest + 1);
        sub_bload(name("rest.bin"), 0, 1);
        EXPECT_EQ(frame.new_error, 0);
        EXPECT_EQ(cmem_bytes(0x30000, c.loaded),
                  bytes(file.begin() + 7, file.begin() + 7 + c.loaded));
        // Guards the first byte after the loaded part; where nothing is loaded, that is the first
        // byte of the target itself.
        EXPECT_EQ(memory.cmem[0x30000 + c.loaded], 0xAA);
    }
}

TEST_F(MemoryImageFiles, the_given_offset_wins_over_the_header_address) {
    // The header address is 0x2000 * 16 + 0x10 = 0x20010, while offset 5 in DEF SEG 0x3000 is
    // 0x30005. The two places are far apart, so each check can tell which one was used.
    write_file(dir / "placed.bin", image(0x2000, 0x10, 4, 4));
    sub_defseg(0x3000, 1);
    sub_bload(name("placed.bin"), 5, 1);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(cmem_bytes(0x30005, 4), (bytes{1, 8, 15, 22}));
    EXPECT_EQ(cmem_bytes(0x20010, 4), bytes(4, 0));

    // Without an offset the header's segment:offset decides, whatever DEF SEG says.
    std::memset(memory.cmem + 0x30005, 0, 4);
    sub_bload(name("placed.bin"), 0, 0);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(cmem_bytes(0x20010, 4), (bytes{1, 8, 15, 22}));
    EXPECT_EQ(cmem_bytes(0x30005, 4), bytes(4, 0));
}

TEST_F(MemoryImageFiles, a_damaged_header_gives_54_and_changes_no_memory) {
    struct damaged_case {
        const char* what;
        bytes content;
    };
    // Valid apart from its first byte, so the identification byte alone must cause the refusal.
    bytes wrong_id = image(0x3000, 0, 4, 4);
    wrong_id[0] = 0xFE;
    const damaged_case cases[] = {
        {"an empty file", {}},
        {"five bytes", {0xFD, 0x00, 0x30, 0x00, 0x00}},
        {"a wrong first byte", wrong_id},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime_init();
        write_file(dir / "damaged.bin", c.content);
        sub_defseg(0x3000, 1);
        // A known pattern in the target area reveals even a partial load before the header is
        // rejected.
        std::memset(memory.cmem + 0x30000, 0xAA, 64);
        sub_bload(name("damaged.bin"), 0, 1);
        EXPECT_EQ(frame.new_error, 54);
        EXPECT_EQ(cmem_bytes(0x30000, 64), bytes(64, 0xAA));
    }
}

TEST_F(MemoryImageFiles, a_file_shorter_than_its_length_keeps_what_arrived_and_gives_54) {
    // The header promises 26962 bytes but 100 follow, so the remaining 26862 must keep their old
    // value.
    const bytes file = image(0x1260, 0, 26962, 100);
    write_file(dir / "Korel.lev", file);
    sub_defseg(0x1260, 1);
    std::memset(memory.cmem + 0x12600, 0xAA, 26962);
    sub_bload(name("Korel.lev"), 0, 1);
    EXPECT_EQ(frame.new_error, 54);
    EXPECT_EQ(cmem_bytes(0x12600, 100), bytes(file.begin() + 7, file.end()));
    EXPECT_EQ(cmem_bytes(0x12600 + 100, 26862), bytes(26862, 0xAA));
}

// The last byte of emulated memory is 0xFFFF:0xFFFF + 3.
TEST_F(MemoryImageFiles, a_block_past_the_end_of_emulated_memory_gives_6_and_moves_nothing) {
    // The last valid block starts at 0xFFFF0 + 0xFFFF = 0x10FFEF and is 4 bytes long. The eight
    // tail bytes cover it and the four bytes before it.
    const size_t tail = cmem_size - 8;

    // Saving: the block that ends on the last byte is written, one byte more writes no file.
    sub_defseg(0xFFFF, 1);
    sub_bsave(name("tail.bin"), 0xFFFF, 4);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(read_file(dir / "tail.bin").size(), 11u);
    // One byte too many must be noticed before the file is created, as the check for past.bin
    // shows.
    sub_bsave(name("past.bin"), 0xFFFF, 5);
    EXPECT_EQ(frame.new_error, 6);
    EXPECT_FALSE(fs::exists(dir / "past.bin"));

    // Loading: at the header's address, at a given offset, and with a length-0 header.
    struct load_case {
        const char* what;
        bytes file;
        int32_t offset;
        // Passed on as BLOAD's last argument: 1 uses the offset within DEF SEG, 0 the address in
        // the header.
        int32_t passed;
        int32_t error;
    };
    const load_case cases[] = {
        {"ends on the last byte", image(0xFFFF, 0xFFFF, 4, 4), 0, 0, 0},
        {"header address one past", image(0xFFFF, 0xFFFF, 5, 5), 0, 0, 6},
        {"given offset one past", image(0, 0, 5, 5), 0xFFFF, 1, 6},
        {"whole-file length past", image(0, 0, 0, 70000), 0, 1, 6},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error 6 left by the previous step; a pending error would make BLOAD do
        // nothing.
        runtime_init();
        write_file(dir / "load.bin", c.file);
        sub_defseg(0xFFFF, 1);
        std::memset(memory.cmem + tail, 0xAA, 8);
        sub_bload(name("load.bin"), c.offset, c.passed);
        EXPECT_EQ(frame.new_error, c.error);
        if (c.error != 0) {
            EXPECT_EQ(cmem_bytes(tail, 8), bytes(8, 0xAA));
            // The 70000-byte load would start here and run past the end. A zero shows that the
            // range is checked before copying begins, not when the end is reached.
            EXPECT_EQ(memory.cmem[0xFFFF0], 0);
        } else {
            EXPECT_EQ(cmem_bytes(cmem_size - 4, 4), (bytes{1, 8, 15, 22}));
        }
    }
}

TEST_F(MemoryImageFiles, arguments_out_of_range_give_6_and_touch_no_file) {
    write_file(dir / "kept.bin", image(0x3000, 0, 4, 4));
    struct range_case {
        bool save;
        int32_t offset;
        int32_t length;
    };
    // Each value is one step outside the accepted range: offsets run from -65536 to 65535 and
    // lengths from -65536 to 65536. The length is not used by the BLOAD cases.
    const range_case cases[] = {
        {true, 65536, 1},  {true, -65537, 1}, {true, 0, 65537},
        {true, 0, -65537}, {false, 65536, 0}, {false, -65537, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.save ? "BSAVE " : "BLOAD ") << c.offset);
        runtime_init();
        sub_defseg(0x3000, 1);
        if (c.save) {
            sub_bsave(name("new.bin"), c.offset, c.length);
            EXPECT_FALSE(fs::exists(dir / "new.bin"));
        } else {
            sub_bload(name("kept.bin"), c.offset, 1);
            // kept.bin is a valid image that would put 1, 8, 15, 22 here, so zeros prove that the
            // bad offset stopped the load.
            EXPECT_EQ(cmem_bytes(0x30000, 4), bytes(4, 0));
        }
        EXPECT_EQ(frame.new_error, 6);
    }
}

TEST_F(MemoryImageFiles, names_that_cannot_be_opened_give_53_to_loading_and_64_to_saving) {
    fs::create_directory(dir / "folder");
    struct open_case {
        std::string file;
        bool save;
        int32_t error;
    };
    const open_case cases[] = {
        {"missing.bin", false, 53},
        {"no/such/dir.bin", false, 53},
        {"", false, 53},
        {"no/such/dir.bin", true, 64},
        {"folder", true, 64},
        {"folder/", true, 64},
        {"", true, 64},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.save ? "BSAVE \"" : "BLOAD \"") << c.file << "\"");
        // Without this reset the first error would stay pending and the later calls would return
        // without trying their file.
        frame.new_error = 0;
        // An empty program string names no file at all, not the test directory.
        vxs* file = c.file.empty() ? vxs_new_txt("") : name(c.file);
        if (c.save) {
            sub_bsave(file, 0, 16);
        } else {
            sub_bload(file, 0, 1);
        }
        EXPECT_EQ(frame.new_error, c.error);
    }
    // The failed saves must neither replace the directory nor leave a file in it.
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A pipe, a device or a directory in place of a data file: loading refuses it at once as no
// memory image, and saving to a pipe nobody reads fails at once. Each runs in a child that an
// alarm ends, so a call that waits fails the test instead of holding it.
TEST_F(MemoryImageFiles, what_is_not_a_regular_file_is_refused_at_once) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fed").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // A pipe that holds a whole memory image, which a plain read would take.
    const int fed_read_end = ::open((dir / "fed").c_str(), O_RDONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when the pipe has no reader, so the read end has to be
    // opened first and kept open.
    const int fed = ::open((dir / "fed").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fed, 0);
    const bytes whole = image(0x3000, 0, 4, 4);
    // The 11 bytes fit in the pipe's buffer, so this write completes although nobody reads.
    ASSERT_EQ(::write(fed, whole.data(), whole.size()), ssize_t(whole.size()));
    struct refused_case {
        const char* file;
        bool save;
        int32_t error;
    };
    const refused_case cases[] = {
        {"pipe", false, 54},      {"fed", false, 54}, {"folder", false, 54},
        {"/dev/zero", false, 54}, {"pipe", true, 64},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.save ? "BSAVE " : "BLOAD ") << c.file);
        const std::string path = c.file[0] == '/' ? c.file : (dir / c.file).string();
        const pid_t pid = ::fork();
        // The child reports frame.new_error as its exit status, which has room for 54 and 64. It
        // leaves through _exit, so it never runs the fixture's TearDown, which would delete the
        // directory the parent still uses.
        if (pid == 0) {
            ::alarm(5);
            vxs* file = vxs_new_txt(path.c_str());
            sub_defseg(0x3000, 1);
            if (c.save) {
                sub_bsave(file, 0, 16);
            } else {
                sub_bload(file, 0, 1);
            }
            ::_exit(frame.new_error);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by the alarm dies from a signal and has no exit status, which is how a
        // blocked call is recognised.
        ASSERT_TRUE(WIFEXITED(status)) << "it waited";
        EXPECT_EQ(WEXITSTATUS(status), c.error);
    }
    ::close(fed);
    ::close(fed_read_end);
    struct stat st = {};
    ASSERT_EQ(::stat((dir / "pipe").c_str(), &st), 0);
    // The refused save must leave the pipe as a pipe, not put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(MemoryImageFiles, a_name_with_slashes_reaches_the_subdirectory_and_ends_at_a_zero_byte) {
    fs::create_directory(dir / "sub");
    sub_defseg(0x3000, 1);
    fill(0x30000, 16, 3);
    const bytes block = cmem_bytes(0x30000, 16);
    sub_bsave(name("sub/part.bin"), 0, 16);
    ASSERT_EQ(frame.new_error, 0);
    EXPECT_EQ(read_file(dir / "sub" / "part.bin").size(), 23u);

    std::memset(memory.cmem + 0x30000, 0, 16);
    sub_bload(name("sub/part.bin"), 0, 1);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_EQ(cmem_bytes(0x30000, 16), block);

    // Bytes after a zero byte are not part of the name, and the program's string keeps them.
    vxs* cut = name(std::string("cut.bin\0rest", 12));
    EXPECT_EQ(std::string(filepath_fix_directory(cut)), (dir / "cut.bin").string());
    // filepath_fix_directory has already run on this string, so the comparison shows that it did
    // not shorten the original.
    EXPECT_EQ(vxs_to_std(cut), (dir / "cut.bin").string() + std::string("\0rest", 5));
    sub_bsave(cut, 0, 16);
    EXPECT_EQ(frame.new_error, 0);
    EXPECT_TRUE(fs::exists(dir / "cut.bin"));
}

TEST_F(MemoryImageFiles, a_pending_error_makes_both_do_nothing) {
    write_file(dir / "kept.bin", image(0x3000, 0, 4, 4));
    // Set before both calls. Their files and arguments are otherwise usable, so the pending error
    // is what holds them back, and it must still be 5 at the end.
    frame.new_error = 5;
    sub_defseg(0x3000, 1);
    sub_bsave(name("new.bin"), 0, 16);
    sub_bload(name("kept.bin"), 0, 0);
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
    EXPECT_EQ(cmem_bytes(0x30000, 4), bytes(4, 0));
    EXPECT_EQ(frame.new_error, 5);
}
