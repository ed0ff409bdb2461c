// Every command on files that are no level file: directories, devices, FIFOs, empty and huge files
// and a length field of 0, with the message and exit status of each; outputs that cannot be
// written leave what was there; repair; and the conventions every command shares.
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;

// Adds six entries to the sample files: a directory, a FIFO, and files that are empty, have a
// length field of 0, are huge, or are longer than their levels.
class BadPaths : public SampleFiles {
   protected:
    // The base set-up has to run first, since zero.lev, huge.lev and long.lev are all made from
    // its Korel.lev.
    void SetUp() override {
        SampleFiles::SetUp();
        std::filesystem::create_directory(at("dir.lev"));
        // Opening a FIFO for reading normally blocks until a writer comes, so a command that
        // opened it without looking at the file type would hang the test.
        ASSERT_EQ(::mkfifo(at("fifo.lev").c_str(), 0600), 0);
        write_bytes(at("empty.lev"), {});
        // A header whose length field is 0 before the 26962 bytes of levels: the editor loads
        // nothing from it and shows no box.
        bytes zero = read_bytes(at("Korel.lev"));
        // Bytes 5 and 6 hold the length, low byte first: 52 69 is 0x6952 = 26962.
        zero[5] = zero[6] = 0;
        write_bytes(at("zero.lev"), zero);
        // The same header before 3 GB (a sparse file): the editor stops with "Overflow".
        write_bytes(at("huge.lev"), bytes(zero.begin(), zero.begin() + 7));
        // Growing a file with truncate fills it with zeros that take no disk space. The size is
        // the 7 header bytes plus the 3000000000 that the message reports.
        ASSERT_EQ(::truncate(at("huge.lev").c_str(), 3'000'000'007), 0);
        // Whole levels followed by 3 GB that the editor never reads.
        std::filesystem::copy_file(at("Korel.lev"), at("long.lev"));
        // The levels end at byte 26969, so 3000000007 - 26969 = 2999973038 bytes are left over,
        // the number that check prints.
        ASSERT_EQ(::truncate(at("long.lev").c_str(), 3'000'000'007), 0);
    }
};

// Each line of a report on standard error starts with the tool's name.
bool every_line_prefixed(const std::string& err) {
    // `at` stands on the first character of a line, as each step goes one past the next newline.
    // Empty text has no line and passes.
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
        // 14 is the length of "korel-levels: " with its colon and space.
        if (err.compare(at, 14, "korel-levels: ") != 0) {
            return false;
        }
    }
    return true;
}

// Runs each command line of the table and compares status, standard output and standard error in
// full, so a changed word in a message fails here. A refusal ends with 1, except that diff ends
// with 2.
TEST_F(BadPaths, every_command_refuses_what_is_no_level_file_with_its_message_and_status) {
    const std::string directory = "it is a directory, not a regular file";
    const std::string fifo = "it is a FIFO, not a regular file";
    const std::string device = "it is a device, not a regular file";
    // The second line render prints, after the reason, when the editor could not load the level
    // file.
    const std::string stops_load =
        "korel-levels: nothing written: the editor cannot load this (see "
        "'korel-levels check')\n";
    // This text and the two below carry no tool name and no newline, because check prints them
    // bare on standard output while diff and render put the tool's name in front on standard
    // error.
    const std::string empty =
        "empty.lev: too short for a memory-image header (0 bytes; the editor "
        "stops with \"Bad file mode\")";
    const std::string huge =
        "huge.lev: the length field is 0, so the editor would load all 3000000000 bytes that "
        "follow, more than emulated memory holds behind the array (the editor stops with "
        "\"Overflow\")";
    const std::string zero =
        "zero.lev: the length field is 0 and only 26962 bytes follow (fewer than 65536): the "
        "editor loads nothing from this file, every level is empty";
    // check adds this line when the 26962 bytes after the header are all there, as in huge.lev and
    // zero.lev. For empty.lev there is nothing to repair and the line is missing.
    const auto repair_hint = [](const std::string& f) {
        return f +
               ": the 26962 bytes of levels after the header are all there: 'korel-levels "
               "repair " +
               f + " -o FILE' writes them as a sound level file\n";
    };
    const auto cannot_open = [](const std::string& f, const std::string& why) {
        return "korel-levels: " + f + ": cannot open: " + why + "\n";
    };
    // dump gives this one answer for empty.lev, huge.lev and zero.lev alike and leaves the exact
    // reason to check.
    const auto not_whole = [](const std::string& f) {
        return "korel-levels: " + f +
               ": not a whole level file (a memory-image header and 26962 data bytes); "
               "'korel-levels check " +
               f + "' tells more\n";
    };
    // One command line, run in the directory of the samples, with everything it must answer.
    struct bad_path {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The same file can fare differently from command to command. long.lev gets status 1 from
    // check for its unread tail, yet diff finds it equal to Korel.lev and ends with 0, since the
    // levels themselves match. load expects a level text, so it complains about an empty text or
    // one above 16 MiB and not about headers. /dev/zero has no end, so it has to be refused before
    // anything tries to read it whole.
    const bad_path cases[] = {
        {{"check", "dir.lev"}, 1, "", cannot_open("dir.lev", directory)},
        {{"check", "fifo.lev"}, 1, "", cannot_open("fifo.lev", fifo)},
        {{"check", "/dev/zero", "--mode=7"}, 1, "", cannot_open("/dev/zero", device)},
        {{"check", "missing.lev"}, 1, "", cannot_open("missing.lev", "No such file or directory")},
        {{"check", "empty.lev"}, 1, empty + "\n", ""},
        {{"check", "huge.lev"}, 1, huge + "\n" + repair_hint("huge.lev"), ""},
        {{"check", "zero.lev"}, 1, zero + "\n" + repair_hint("zero.lev"), ""},
        {{"check", "long.lev"},
         1,
         "long.lev: 2999973038 bytes after the block are never read\n",
         ""},

        {{"dump", "dir.lev"}, 1, "", cannot_open("dir.lev", directory)},
        {{"dump", "fifo.lev"}, 1, "", cannot_open("fifo.lev", fifo)},
        {{"dump", "/dev/zero"}, 1, "", cannot_open("/dev/zero", device)},
        {{"dump", "empty.lev"}, 1, "", not_whole("empty.lev")},
        {{"dump", "huge.lev"}, 1, "", not_whole("huge.lev")},
        {{"dump", "zero.lev"}, 1, "", not_whole("zero.lev")},

        {{"diff", "dir.lev", "Korel.lev"}, 2, "", cannot_open("dir.lev", directory)},
        {{"diff", "Korel.lev", "fifo.lev"}, 2, "", cannot_open("fifo.lev", fifo)},
        {{"diff", "/dev/zero", "Korel.lev"}, 2, "", cannot_open("/dev/zero", device)},
        {{"diff", "empty.lev", "Korel.lev"}, 2, "", "korel-levels: " + empty + "\n"},
        {{"diff", "huge.lev", "Korel.lev"}, 2, "", "korel-levels: " + huge + "\n"},
        {{"diff", "long.lev", "Korel.lev"}, 0, "", ""},
        {{"diff", "Korel.e16", "Korel.lev"},
         2,
         "",
         "korel-levels: Korel.e16: not a level file (a level file is named .lev, or its header "
         "announces 26962 bytes)\n"},

        {{"render", "dir.lev", "Korel.e16", "-o", "out.png"},
         1,
         "",
         cannot_open("dir.lev", directory)},
        {{"render", "fifo.lev", "Korel.e16", "-o", "out.png"},
         1,
         "",
         cannot_open("fifo.lev", fifo)},
        {{"render", "Korel.lev", "/dev/zero", "--mode", "7", "-o", "out.png"},
         1,
         "",
         cannot_open("/dev/zero", device)},
        {{"render", "empty.lev", "Korel.e16", "-o", "out.png"},
         1,
         "",
         "korel-levels: " + empty + "\n" + stops_load},
        {{"render", "huge.lev", "Korel.e16", "-o", "out.png"},
         1,
         "",
         "korel-levels: " + huge + "\n" + stops_load},

        {{"repair", "dir.lev", "-o", "out.lev"}, 1, "", cannot_open("dir.lev", directory)},
        {{"repair", "fifo.lev", "-o", "out.lev"}, 1, "", cannot_open("fifo.lev", fifo)},
        {{"repair", "/dev/zero", "-o", "out.lev"}, 1, "", cannot_open("/dev/zero", device)},
        {{"repair", "empty.lev", "-o", "out.lev"},
         1,
         "",
         "korel-levels: empty.lev: cannot repair: the file holds 0 bytes, 0 of them after the "
         "header; the 26962 bytes of levels need 26969 (26969 bytes are missing); nothing "
         "written\n"},

        {{"load", "dir.lev", "-o", "out.lev"}, 1, "", cannot_open("dir.lev", directory)},
        {{"load", "fifo.lev", "-o", "out.lev"}, 1, "", cannot_open("fifo.lev", fifo)},
        {{"load", "/dev/zero", "-o", "out.lev"}, 1, "", cannot_open("/dev/zero", device)},
        {{"load", "empty.lev", "-o", "out.lev"},
         1,
         "",
         "korel-levels: empty.lev:1:1: the text is empty\nkorel-levels: nothing written\n"},
        {{"load", "huge.lev", "-o", "out.lev"},
         1,
         "",
         "korel-levels: huge.lev: too large for a level text (more than 16 MiB)\n"},
    };
    for (const bad_path& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const tool_run r = tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(every_line_prefixed(r.err));
        // Both names are checked after every case, whatever the command, so a file written by one
        // case also fails the cases after it.
        EXPECT_FALSE(std::filesystem::exists(at("out.png")));
        EXPECT_FALSE(std::filesystem::exists(at("out.lev")));
    }
}

TEST_F(BadPaths, a_length_field_of_0_is_read_as_the_editor_loads_it_and_noted) {
    // The editor shows every level empty: render draws that, diff compares that.
    const tool_run r = tool({"render", "zero.lev", "Korel.e16", "-o", "zero.png"});
    // The length field is 0 here as in huge.lev, but with only 26962 bytes behind it the editor
    // does not stop. The file therefore counts as loadable and gets a note in place of a refusal.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "korel-levels: note: zero.lev: the length field is 0 and only 26962 bytes "
              "follow (fewer than 65536): the editor loads nothing from this file, every "
              "level is empty; drawn as the editor shows it\n");
    const png_picture picture = read_png(at("zero.png"));
    ASSERT_EQ(picture.width, 256);
    // One level is 16 columns by 12 rows of 16-pixel tiles, which makes 256 x 192, and all 49152
    // pixels must be opaque black.
    EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u), 256 * 192);

    bytes empty_levels = read_bytes(at("Korel.lev"));
    // Keeps the 7 header bytes and sets every level value to 0, which gives a file with a sound
    // length field and the same empty levels that zero.lev stands for.
    std::fill(empty_levels.begin() + 7, empty_levels.end(), 0);
    write_bytes(at("blank.lev"), empty_levels);
    const tool_run d = tool({"diff", "zero.lev", "blank.lev"});
    EXPECT_EQ(d.status, 0);
    // No difference is listed, and the note goes to standard error, so a script that reads the
    // output of diff does not see it.
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.err,
              "korel-levels: note: zero.lev: the length field is 0 and only 26962 bytes "
              "follow (fewer than 65536): the editor loads nothing from this file, every "
              "level is empty; compared as the editor loads it\n");
}

TEST_F(BadPaths, a_failing_write_leaves_a_device_a_linked_file_and_an_old_picture_as_they_were) {
    // The node is made inside the test directory, so a command that replaced its output file would
    // hit this one and not the system's device. Making a device node needs the privilege for it;
    // without that the test ends here.
    ASSERT_EQ(::mknod(at("full.png").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // as /dev/full
    // Any short content will do, as it is only compared byte for byte afterwards and never read as
    // a picture.
    const bytes old_picture = {0x89, 'P', 'N', 'G', 1, 2, 3};
    write_bytes(at("old.png"), old_picture);
    write_bytes(at("target.png"), old_picture);
    // The link target is relative and resolves in the directory of the link, so link.png leads to
    // the target.png beside it.
    std::filesystem::create_symlink("target.png", at("link.png"));

    const tool_run full = tool({"render", "Korel.lev", "Korel.e16", "-o", "full.png"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err,
              "korel-levels: full.png: cannot write: No space left on device (Disk full, error "
              "61)\n");
    // The node is still a device: the failed write neither removed it nor put a regular file in
    // its place.
    EXPECT_TRUE(std::filesystem::is_character_file(at("full.png")));

    // A file-size limit of 512 bytes makes every write of the picture fail half-way.
    for (const char* name : {"old.png", "link.png"}) {
        SCOPED_TRACE(name);
        // The second argument is shell text that runs before the command, so the limit holds for
        // this one run. --all draws every level, which makes the picture far larger than the
        // limit.
        const tool_run r =
            tool({"render", "Korel.lev", "Korel.e16", "--all", "-o", name}, "ulimit -f 1; ");
        EXPECT_EQ(r.status, 1);
        // The message names the file as it was given, so for the link it says link.png and not
        // target.png.
        EXPECT_EQ(r.err, std::string("korel-levels: ") + name +
                             ": cannot write: File too large (Device I/O error, error 57)\n");
    }
    EXPECT_EQ(read_bytes(at("old.png")), old_picture);
    // The link must still be a link and its target must keep its bytes; a failed write may change
    // neither.
    EXPECT_TRUE(std::filesystem::is_symlink(at("link.png")));
    EXPECT_EQ(read_bytes(at("target.png")), old_picture);
    // Nothing else was left behind.
    int32_t entries = 0;
    // Counts every entry of the directory, so a temporary file left by a failed write would show
    // up as one too many.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++entries;
    }
    // The four of this test are full.png, old.png, target.png and link.png; the link counts as an
    // entry of its own.
    EXPECT_EQ(entries, 3 + 6 + 4);  // the samples, the fixture's six, this test's four
}

// Adds nothing to the sample files; it gives the tests of the repair command a suite name of their
// own.
class Repair : public SampleFiles {};

TEST_F(Repair, a_damaged_header_before_whole_levels_becomes_the_editors_file) {
    const bytes sound = read_bytes(at("Korel.lev"));
    // A way to damage the header: pairs of offset and new value, and the seven resulting bytes in
    // hexadecimal as the tool's note shows them.
    struct damaged {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> bytes_set;
        const char* note;
    };
    // The last case overwrites the whole header, so repair cannot lean on any byte of it; what
    // counts is that all the levels follow.
    for (const damaged& d : {
             damaged{"first byte", {{0, 0x3C}}, "3C 60 12 00 00 52 69"},
             damaged{"length field", {{5, 0}, {6, 0}}, "FD 60 12 00 00 00 00"},
             damaged{"every header byte",
                     {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}},
                     "00 00 00 01 00 01 00"},
         }) {
        SCOPED_TRACE(d.name);
        // Each case starts from a sound copy, so the damage of one case does not carry over into
        // the next.
        bytes file = sound;
        // Inside this loop `at` is the offset and hides the fixture's function at(), so the file
        // is written after the loop.
        for (const auto& [at, value] : d.bytes_set) {
            file[at] = value;
        }
        write_bytes(at("damaged.lev"), file);
        const tool_run r = tool({"repair", "damaged.lev", "--output=Korel.lev"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, std::string("korel-levels: note: damaged.lev: the header ") + d.note +
                             " becomes FD 60 12 00 00 52 69\n");
        EXPECT_EQ(read_bytes(at("Korel.lev")), sound);
        // With a separate output the damaged source has to stay as it was.
        EXPECT_EQ(read_bytes(at("damaged.lev")), file);
    }
    // Repaired in place.
    bytes file = sound;
    // Input and output are now the same file, so the levels have to survive the rewriting of their
    // own source.
    file[0] = 0;
    write_bytes(at("damaged.lev"), file);
    EXPECT_EQ(tool({"repair", "damaged.lev", "-o", "damaged.lev"}).status, 0);
    EXPECT_EQ(read_bytes(at("damaged.lev")), sound);
}

TEST_F(Repair, a_file_without_all_its_levels_is_refused_and_nothing_written) {
    const bytes sound = read_bytes(at("Korel.lev"));
    // 26969 - 100 = 26869 bytes remain, and 26869 - 7 = 26862 of them are levels, as the message
    // says.
    write_bytes(at("short.lev"), bytes(sound.begin(), sound.end() - 100));
    // An output that already exists, so that the test can tell a refusal from an output cut to
    // nothing or overwritten.
    write_bytes(at("out.lev"), {1, 2, 3});
    const tool_run r = tool({"repair", "short.lev", "-o", "out.lev"});
    EXPECT_EQ(r.status, 1);
    // The hint at --salvage appears because part of the levels is there; the refusal of empty.lev,
    // which holds none, ends without it.
    EXPECT_EQ(r.err,
              "korel-levels: short.lev: cannot repair: the file holds 26869 bytes, 26862 of "
              "them after the header; the 26962 bytes of levels need 26969 (100 bytes are "
              "missing); nothing written (--salvage keeps the cells that are there and makes "
              "the rest floor)\n");
    EXPECT_EQ(read_bytes(at("out.lev")), (bytes{1, 2, 3}));
}

// A cut keeps the 61 levels of each cell side by side, row after row: --salvage keeps every
// value before it, makes each shown cell after it the floor tile M (the values the editor never
// shows 0), and names what it filled.
TEST_F(Repair, salvage_keeps_the_cells_a_file_cut_short_still_holds_and_lays_floor_after) {
    const bytes sound = read_bytes(at("Korel.lev"));
    // The levels start after the 7 header bytes, here and for the salvaged file below.
    const levels::level_array original = levels::levels_from_data(sound.data() + 7);
    // How many bytes of the file are kept, header included, and the cells that the note must list
    // as filled.
    struct cut {
        size_t file_bytes;
        const char* filled;
    };
    // A cut at 20000 leaves (20000 - 7) / 2 = 9996 whole values. Value 9996 is the first one lost:
    // 9996 = 9 * 1037 + 10 * 61 + 53, where 1037 = 61 * 17 is the size of a row, so it is row 9,
    // column 10, level 53. The cut at 26968 leaves 13480 of the 13481 values and loses just the
    // last one.
    for (const cut& c : {
             // Inside row 9, column 10, before level 53.
             cut{20000,
                 "rows 10..12 of every level; row 9, columns 11..16 of every level; row "
                 "9, column 10 of levels 53..60"},
             // The last value's first byte only: its value is lost whole.
             cut{26968, "row 12, column 16 of level 60"},
             // Inside row 0, which the editor never shows.
             cut{1000, "rows 1..12 of every level"},
             // Inside row 10, after only values of it that the editor never shows (column 0,
             // and level 0 of column 1): every shown cell of row 10 is lost.
             cut{7 + 2 * (10 * 61 * 17 + 61 + 1), "rows 10..12 of every level"},
         }) {
        SCOPED_TRACE(c.file_bytes);
        write_bytes(at("short.lev"), bytes(sound.begin(), sound.begin() + c.file_bytes));
        const tool_run r = tool({"repair", "short.lev", "--salvage", "-o", "out.lev"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The note counts bytes, not values: for 26968 it says 26961, which includes the odd byte
        // whose value is lost.
        EXPECT_EQ(r.err, "korel-levels: note: short.lev: holds " +
                             std::to_string(c.file_bytes - 7) +
                             " of the 26962 bytes of levels; the cells it no longer holds are "
                             "floor (M): " +
                             c.filled + "\n");
        const bytes out = read_bytes(at("out.lev"));
        ASSERT_EQ(out.size(), sound.size());
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 7, sound.begin()));
        const levels::level_array salvaged = levels::levels_from_data(out.data() + 7);
        // The division drops half a value at the cut: (26968 - 7) / 2 is 13480.
        const int32_t held = static_cast<int32_t>((c.file_bytes - 7) / 2);
        int32_t wrong = 0;
        for (int32_t i = 0; i < levels::level_values; ++i) {
            // Level runs fastest, then column, then row, so i = 9996 gives level 53, column 10 and
            // row 9.
            const int32_t level = i % 61, column = i / 61 % 17, row = i / (61 * 17);
            // Before the cut the value must be unchanged. After it a shown cell must be 13, the
            // floor tile M, and a cell the editor never shows must be 0.
            const int16_t expected = i < held                               ? original[i]
                                     : levels::is_shown(level, column, row) ? 13
                                                                            : 0;
            // Counting the wrong values gives one failure for each cut where a check inside the
            // loop could give thousands.
            wrong += salvaged[i] != expected;
        }
        EXPECT_EQ(wrong, 0);
    }
    // Nothing to salvage: the header alone.
    write_bytes(at("short.lev"), bytes(sound.begin(), sound.begin() + 7));
    // With no value left, even --salvage refuses and ends with 1.
    EXPECT_EQ(tool({"repair", "short.lev", "--salvage", "-o", "out.lev"}).status, 1);
}

// The tests of what the commands have in common; it adds nothing to the sample files.
class Conventions : public SampleFiles {};

TEST_F(Conventions, version_and_option_values_after_an_equals_sign_in_every_command) {
    for (const char* command : {"check", "render", "dump", "load", "diff", "repair"}) {
        SCOPED_TRACE(command);
        // No file is given, yet the status is 0: --version is answered before a missing argument
        // is complained about.
        const tool_run r = tool({command, "--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "korel-levels 1.1\n");
    }
    EXPECT_EQ(tool({"--version"}).out, "korel-levels 1.1\n");

    // The same picture is asked for twice, first with each value after an equals sign and the long
    // --output, then with each value as an argument of its own and -o.
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.c04", "--level=7", "--scale=2", "--mode=1",
                    "--output=eq.png"})
                  .status,
              0);
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.c04", "--level", "7", "--scale", "2", "--mode",
                    "1", "-o", "space.png"})
                  .status,
              0);
    EXPECT_EQ(read_bytes(at("eq.png")), read_bytes(at("space.png")));
    // 512 is 256 * 2, which shows that --scale took effect; two pictures that both ignored it
    // would also have been equal.
    EXPECT_EQ(read_png(at("eq.png")).width, 512);

    // Only the first line of the report is fixed here; the lines after it need nothing but the
    // tool's name in front.
    struct misuse {
        std::vector<std::string> args;
        const char* first_line;
    };
    // Wrong use ends with status 2, where a command that could not do its work ends with 1. At
    // scale 5 the picture of all levels would have 13240 * 6400 = 84736000 pixels, above the
    // limit; at scale 4 it would be 10592 * 5120 = 54231040 and would fit. --level is an option of
    // render, so dump has to reject it as unknown.
    for (const misuse& m : {
             misuse{{"render", "Korel.lev", "Korel.e16", "--all=yes", "-o", "x.png"},
                    "korel-levels: render: --all takes no value"},
             misuse{{"render", "Korel.lev", "Korel.e16", "--scale=0", "-o", "x.png"},
                    "korel-levels: render: --scale takes a whole number 1..16"},
             misuse{{"render", "Korel.lev", "Korel.e16", "--all", "--scale=5", "-o", "x.png"},
                    "korel-levels: render: --scale 5 makes a picture of 13240 x 6400 pixels; at "
                    "most 64 million pixels are drawn"},
             misuse{{"check", "--mode"}, "korel-levels: check: --mode takes a value"},
             misuse{{"dump", "--level=3", "Korel.lev"},
                    "korel-levels: dump: unknown option '--level'"},
             misuse{{"repair", "Korel.lev"},
                    "korel-levels: repair: no output file given (-o LEVELS)"},
         }) {
        SCOPED_TRACE(m.first_line);
        const tool_run r = tool(m.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), m.first_line);
        EXPECT_TRUE(every_line_prefixed(r.err));
    }
    // The render cases name x.png as their output, and wrong use must be found before that file is
    // created.
    EXPECT_FALSE(std::filesystem::exists(at("x.png")));
}

TEST_F(Conventions, dash_as_output_writes_standard_output_but_never_a_terminal) {
    const tool_run render = tool({"render", "Korel.lev", "Korel.e16", "-o", "-"});
    ASSERT_EQ(render.status, 0);
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.e16", "-o", "file.png"}).status, 0);
    // The picture is binary, so this comparison also shows that no message or line end got mixed
    // into standard output.
    EXPECT_EQ(render.out, read_text(at("file.png")));
    // A picture without -o goes to standard output when that is no terminal.
    EXPECT_EQ(tool({"render", "Korel.lev", "Korel.e16"}).out, render.out);
    ASSERT_EQ(tool({"export-tiles", "Korel.c04", "-o", "sheet.png"}).status, 0);
    EXPECT_EQ(tool({"export-tiles", "Korel.c04"}).out, read_text(at("sheet.png")));

    // dump turns the levels into text and load has to turn that text back into exactly the bytes
    // of Korel.lev.
    write_text(at("levels.txt"), tool({"dump", "Korel.lev"}).out);
    const tool_run load = tool({"load", "levels.txt", "-o", "-"});
    ASSERT_EQ(load.status, 0);
    EXPECT_EQ(load.out, read_text(at("Korel.lev")));
    // The dash must not have been taken as the name of a file.
    EXPECT_FALSE(std::filesystem::exists(at("-")));

    // Standard output on a terminal: the other end of a pseudo-terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other end can be opened by its name only after grantpt and unlockpt, so both come before
    // the commands run.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string at once, because ptsname returns a buffer that a later call may
    // overwrite.
    const std::string terminal = ::ptsname(master);
    const std::string on_terminal =
        ": standard output is a terminal: give -o FILE, or redirect "
        "it to a file";
    // An explicit dash is told that standard output is a terminal. Without -o, render and
    // export-tiles say that no output file was given, though the same command line writes the
    // picture when standard output is redirected.
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"render", "Korel.lev", "Korel.e16", "-o", "-"}, on_terminal},
             {{"load", "levels.txt", "-o", "-"}, on_terminal},
             {{"repair", "Korel.lev", "-o", "-"}, on_terminal},
             {{"render", "Korel.lev", "Korel.e16"}, ": no output file given (-o OUT.png)"},
             {{"export-tiles", "Korel.c04"}, ": no output file given (-o SHEET.png)"}}) {
        SCOPED_TRACE(args[0]);
        // The command line is put together here because tool() collects standard output, while
        // this test needs it to be the terminal.
        std::string command = "cd " + quoted(dir.string()) + " && " + quoted(KOREL_LEVELS_PATH);
        for (const std::string& a : args) {
            command += " " + quoted(a);
        }
        // Standard error goes to a file, so the message can be read back and does not end up on
        // the terminal.
        command += " >" + quoted(terminal) + " 2>" + quoted(at("err").string());
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, from which the exit code has to be taken; a run ended
        // by a signal counts as -1 and fails.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
        const std::string err = read_text(at("err"));
        EXPECT_EQ(err.substr(0, err.find('\n')), "korel-levels: " + args[0] + message);
    }
    ::close(master);
}

}  // namespace
