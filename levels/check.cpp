// check: what would keep the editor from loading or drawing a level or tile file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include <sys/stat.h>

#include "editor/journal.h"
#include "levels/commands.h"
#include "levels/journal_file.h"
#include "levels/level_file.h"
#include "levels/tiles/tile_art.h"
#include "runtime/graphics/graphics.h"

namespace levels {

// Reads every file named on the command line into memory, then prints what is wrong with each and
// turns the total into the exit status. The work runs in three passes in command_check:
// take_arguments reads and classifies all files, slots_in_use gathers the tile slots their levels
// refer to, and check_file reports on them one by one. The second pass must see all files before
// the third starts, since a level file named last can turn a bad slot in a tile file named first
// from a note into a problem. The reporting functions print as they go and hand back counts; lines
// marked as notes never add to a count. Nothing here writes to the files checked.
const char* const check_help =
    "Usage: korel-levels check [--mode 1|7] FILE...\n"
    "Report, for each level file (.lev) or tile file (.c04 for mode 1, .e16 for mode 7),\n"
    "what would keep the editor from loading it or drawing every level:\n"
    "  - a header that is not a memory-image header;\n"
    "  - a length field or a file size other than the editor's (26962 data bytes of\n"
    "    levels, 8448 of tiles), read as the editor reads them: a length field of 0\n"
    "    loads nothing unless 65536 bytes or more follow, which are then all loaded;\n"
    "  - cells of levels 1..60 with values outside 0..63 (level, column, row);\n"
    "  - image slots that are not 16 x 16 blocks of the mode. A slot matters when a key\n"
    "    places it (1..16) or when a level file named in the same check uses it.\n"
    "\n"
    "Options:\n"
    "  --mode 1|7   treat files without a known extension as tile files of this mode\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "\n"
    "Beside each level file, notes name what the editor and its saves keep there: the\n"
    "journals of unsaved edits (LEVELS.unsaved, .unsaved.N), pending or applied (their\n"
    "edits all in the file already, or renamed .applied by recover) or made against\n"
    "another version of the file (which recover refuses), whatever else has a journal's\n"
    "name, and the LEVELS.changed and LEVELS.damaged copies.\n"
    "\n"
    "The findings go to standard output, one line each, after the file's name; a file\n"
    "that cannot be opened (missing, a directory, a FIFO or a device) is reported on\n"
    "standard error. A level file whose header is damaged but whose 26962 bytes of levels\n"
    "are all there can be mended with 'korel-levels repair'.\n"
    "\n"
    "Exit status: 0 when the editor would load and draw everything, 1 otherwise,\n"
    "2 for a usage error.\n";

namespace {

// A file stays unknown when its name, --mode and its content all fail to settle the kind;
// check_file counts that as one problem and skips the header and content checks.
enum class file_kind { levels, sprites, unknown };

// One operand after reading. `mode` is set only for tile files and is 0 otherwise; `values` stays
// all zeros unless the file is a level file that could be opened, so test `kind` and
// `image.open_error` before relying on it.
struct checked_file {
    std::string path;
    image_file image;
    file_kind kind = file_kind::unknown;
    int32_t mode = 0;
    level_array values = {};  // a level file's levels as the editor loads them
};

// The order of the tests is the rule: a known extension beats --mode, and --mode beats the
// content. With --mode 7, a .lev file is still read as levels, but a level file without a known
// extension is taken for tiles. `sprite_mode` is written only when the answer is sprites.
file_kind kind_of(const std::string& path, const image_file& image, std::optional<int32_t> mode,
                  int32_t& sprite_mode) {
    if (has_level_extension(path)) {
        return file_kind::levels;
    }
    if (const auto m = mode_of_sprite_name(path)) {
        sprite_mode = *m;
        return file_kind::sprites;
    }
    if (mode) {
        sprite_mode = *mode;
        return file_kind::sprites;
    }
    if (is_level_file(path, image)) {
        return file_kind::levels;
    }
    return file_kind::unknown;
}

// The header, the length field and the size. Returns the number of problems printed.
int32_t check_image(const checked_file& f, uint64_t address, uint64_t expected_length) {
    int32_t problems = 0;
    for (const finding& found : image_findings(f.image, address, expected_length)) {
        std::cout << shown_name(f.path) << ": " << found.text << "\n";
        ++problems;
    }
    // A level file whose levels are all there behind a header the editor does not take.
    const bool sound_header = f.image.has_header && f.image.length_field == level_data_bytes;
    // Only a damaged header earns this hint; a file whose header is sound but whose size is wrong
    // does not get it. The line is advice on problems already counted, so it adds nothing to the
    // total.
    if (problems > 0 && f.kind == file_kind::levels && !sound_header &&
        f.image.size >= header_bytes + level_data_bytes) {
        std::cout << shown_name(f.path) << ": the " << level_data_bytes
                  << " bytes of levels after the header are all there: 'korel-levels repair "
                  << f.path << " -o FILE' writes them as a sound level file\n";
    }
    return problems;
}

// Expects the values as the editor loads them, with level, column and row all counted from 1. Each
// bad cell gets its own line and counts once, so a file of garbage can give up to 60 x 12 x 16 =
// 11520 problems.
int32_t check_levels(const checked_file& f, const level_array& values) {
    int32_t problems = 0;
    for (int32_t level = 1; level <= 60; ++level) {
        for (int32_t row = 1; row <= 12; ++row) {
            for (int32_t column = 1; column <= 16; ++column) {
                const int16_t v = values[value_index(level, column, row)];
                if (!is_drawable(v)) {
                    std::cout << shown_name(f.path) << ": " << cell_place(level, column, row)
                              << ": value " << v << " cannot be drawn (0..63)\n";
                    ++problems;
                }
            }
        }
    }
    return problems;
}

// What the editor's PUT does with the block of slot k when a cell uses it: refuses it (the
// error box) for a header the mode cannot take or a block longer than the bytes from the slot
// to the end of the tiles, else draws it, though not as one 16 x 16 tile.
std::string put_verdict(const uint8_t* slot, int32_t k, int32_t mode) {
    // The block starts with two 16-bit fields, low byte first: width, then height. In mode 1 the
    // width field counts bits at 2 per pixel, so bytes 32, 0 mean 32 / 2 = 16 pixels; in mode 7
    // the same 16 pixels are written as 16, 0.
    const int64_t width_field = slot[0] | (slot[1] << 8);
    const int64_t height = slot[2] | (slot[3] << 8);
    const int32_t bits = mode == 1 ? 2 : 4;
    // An odd field would not halve to a whole number of pixels, so this has to come before the
    // division below, which would drop the remainder.
    if (bits == 2 && width_field % 2 != 0) {
        return "PUT refuses it: an odd width field in mode 1";
    }
    const int64_t width = bits == 2 ? width_field / 2 : width_field;
    if (width == 0 || height == 0) {
        return "PUT refuses it: an image of no pixels";
    }
    if (width > 320 || height > 200) {
        return "PUT refuses it: larger than the screen";
    }
    // The room is measured to the end of all the tiles, not to the end of this slot, so a block
    // that runs over into the following slots is still drawn. The higher k is, the less room is
    // left.
    const int64_t needed = image_block_bytes(bits, width, height);
    const int64_t left = sprite_data_bytes - int64_t{slot_bytes} * k;
    if (needed > left) {
        return "PUT refuses it: the block needs " + std::to_string(needed) + " bytes, only " +
               std::to_string(left) + " are left from this slot to the end of the tiles";
    }
    return "PUT draws it where it fits on the screen, but not as one tile";
}

int32_t check_sprites(const checked_file& f, const std::array<bool, 64>& used) {
    const auto data = sprites_as_loaded(f.image);
    int32_t problems = 0;
    // Slot 0 is left out here, and slots_in_use never marks it either.
    for (int32_t k = 1; k < 64; ++k) {
        const uint8_t* slot = data.data() + slot_bytes * k;
        if (slot_fits_mode(slot, f.mode)) {
            continue;
        }
        // Slots 1..16 always matter; a higher one does only when a level in this run uses it. A
        // misfit in slot 20 of a tile file checked alone is printed as a note and leaves the exit
        // status at 0, while naming a level file that uses value 20 makes it a problem.
        const bool matters = k <= 16 || used[k];
        std::cout << shown_name(f.path) << ": " << (matters ? "" : "note: ") << "slot " << k
                  << " does not fit mode " << f.mode << ": it "
                  << describe_slot_header(slot, f.mode) << "; " << put_verdict(slot, k, f.mode)
                  << (matters ? "" : " (no level checked here uses it)") << "\n";
        problems += matters ? 1 : 0;
    }
    return problems;
}

}  // namespace

namespace {

// What a file under a journal's name beside a level file is, for the note that names it.
std::string what_journal_is(const std::string& level_path, const level_array& values,
                            const std::string& name) {
    // lstat looks at the name itself, so a symbolic link is reported as a link and not as the file
    // it leads to. The type tests below must all come before read_journal: opening a FIFO for
    // reading can block until something writes to it.
    struct stat st = {};
    if (::lstat(name.c_str(), &st) != 0) {
        return name + " cannot be read: " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code failed;
        const auto target = std::filesystem::read_symlink(name, failed);
        return name + " is a symbolic link" + (failed ? "" : " to " + target.string()) +
               ", not a journal of the editor";
    }
    if (S_ISDIR(st.st_mode)) {
        return name + " is a directory, not a journal";
    }
    if (S_ISFIFO(st.st_mode)) {
        return name + " is a FIFO, not a journal";
    }
    if (!S_ISREG(st.st_mode)) {
        return name + " is a device or a socket, not a journal";
    }
    if (st.st_size == 0) {
        return name + " is an empty file, not a journal";
    }
    const journal_text journal = read_journal(name);
    if (!journal.problem.empty()) {
        return journal.problem + ": recover refuses it";
    }
    if (!journal_belongs_to(name, journal, level_path)) {
        return name + " holds edits of the level file " + journal.level_name + ", not of " +
               level_path;
    }
    // Answered before the edits are compared with the level, so that a journal with nothing in it
    // is not described as applied or pending.
    if (journal.edits.empty()) {
        return name + " is a journal without edits";
    }
    // The name is judged before the edits: a journal renamed as applied is reported as such even
    // when the level file has since moved on, instead of being offered for recovery.
    if (has_applied_name(name)) {
        return name + " is an applied journal" +
               (edits_all_in(journal.edits, values) ? ": its edits are in " + level_path
                                                    : ", and " + level_path + " has changed since");
    }
    // Comes before the test for a running editor, so a journal whose edits are all in the file
    // already is called applied even while its editor is open.
    if (edits_all_in(journal.edits, values)) {
        return name + " holds edits that are all in " + level_path + " already (applied)";
    }
    if (journal_written_by_editor(name)) {
        return name + " is the journal of an editor that is running: its edits are not saved yet";
    }
    int32_t held = 0;
    // `held` is the value the level file has in the cell of the edit that does not match, and is
    // used only when such an edit is found. Only a journal that passes this test too gets the
    // recover command below.
    if (const journal_edit* e = edit_against_another_version(journal.edits, values, held)) {
        return name + " holds edits made against another version of " + level_path + " (line " +
               std::to_string(e->line) + ": " + cell_place(e->level, e->column, e->row) +
               " holds " + cell_spelling(held) + ", where the journal expects " +
               cell_spelling(e->old_value) + "): recover refuses it";
    }
    return name + " holds edits the editor did not save; 'korel-levels recover " + level_path +
           " " + name + " -o " + level_path + "' applies them";
}

// The end of an optional ".N" (N in 1..9999) at `at` of `name`.
size_t after_number(const std::string& name, size_t at) {
    // When no valid number follows, the position comes back unchanged rather than as an error. For
    // ".unsaved.12.applied" with `at` on ".12" the result is the position of ".applied"; for
    // ".unsaved.applied" or ".unsaved.0" it is `at` itself, and the caller sees that text is left
    // over.
    if (at >= name.size() || name[at] != '.') {
        return at;
    }
    const size_t dot = name.find('.', at + 1);
    const size_t end = dot == std::string::npos ? name.size() : dot;
    return parse_number(name.substr(at + 1, end - at - 1), 1, 9999) ? end : at;
}

// The end of ".WORD" and an optional ".N" at `at` of `name`, or npos.
size_t after_word(const std::string& name, size_t at, const std::string& word) {
    const std::string dotted = "." + word;
    // compare throws when `at` lies beyond the end of `name`, so callers must never pass npos on;
    // `at` equal to the length is fine and simply does not match.
    if (name.compare(at, dotted.size(), dotted) != 0) {
        return std::string::npos;
    }
    return after_number(name, at + dotted.size());
}

// The files a save or the editor keeps beside the level file at `path`, in name order: the
// journals of unsaved edits (LEVELS.unsaved, .unsaved.1, ..., each perhaps marked .applied or
// .applied.N) and the versions a save kept (LEVELS.changed, LEVELS.damaged, each perhaps .N).
std::vector<std::string> kept_beside(const std::string& path) {
    // The slash stays on the directory, so a file in the root gives "/" and not an empty name. A
    // path without a slash is looked up in the current directory.
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::vector<std::string> found;
    std::error_code failed;
    // With the error code given, a directory that cannot be opened yields an empty walk, and the
    // level file then simply gets no notes.
    for (const auto& entry : std::filesystem::directory_iterator(directory, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) != 0) {
            continue;
        }
        const size_t journal = after_word(name, stem.size(), "unsaved");
        // Comparing with the full length demands that nothing is left over: "A.lev.changed.2" is
        // taken, "A.lev.changed.old" is not, and neither is "A.lev" itself. The npos test on
        // `journal` guards the last call, which would otherwise throw.
        if (after_word(name, stem.size(), "changed") == name.size() ||
            after_word(name, stem.size(), "damaged") == name.size() || journal == name.size() ||
            (journal != std::string::npos && after_word(name, journal, "applied") == name.size())) {
            // Puts back the directory part just as the user typed it, so each result starts with
            // `path`; name_kept_files relies on that when it looks at the text after it.
            found.push_back(path.substr(0, path.size() - stem.size()) + name);
        }
    }
    // A directory is walked in no fixed order, so sorting keeps the output stable. The order is
    // that of text: ".unsaved.10" comes before ".unsaved.2".
    std::sort(found.begin(), found.end());
    return found;
}

// Names each file kept beside the level file at `path`, and what it is.
void name_kept_files(const std::string& path, const level_array& values) {
    const std::string journal = journal_name_of(path);
    for (const std::string& name : kept_beside(path)) {
        std::cout << path << ": note: ";
        // kept_beside lets only three words through, so whatever is neither a journal nor
        // ".changed" (8 characters right after the path) must be a ".damaged" copy.
        if (name.rfind(journal, 0) == 0) {
            std::cout << what_journal_is(path, values, name) << "\n";
        } else if (name.compare(path.size(), 8, ".changed") == 0) {
            std::cout << name << " is a version of " << path
                      << " that another program wrote while the editor had it open, kept by "
                         "the editor's save\n";
        } else {
            std::cout << name << " is a file in the place of " << path
                      << " that did not load, kept by the editor's save\n";
        }
    }
}

}  // namespace

namespace {

// The files to check, each read, with the tile mode given for names that do not tell it.
int take_arguments(const arguments& args, std::vector<checked_file>& files) {
    parsed_arguments parsed;
    if (!parse_arguments("check", args, {{"--mode", nullptr, true}}, parsed)) {
        return exit_usage;
    }
    std::optional<int32_t> mode;
    if (const auto m = parsed.value("--mode")) {
        int32_t value = 0;
        if (!parse_mode(*m, value)) {
            return usage_error("check", "--mode takes 1 or 7");
        }
        mode = value;
    }
    if (parsed.operands.empty()) {
        return usage_error("check", "no file given");
    }
    // A file that cannot be opened is kept in the list with its error, so that check_file reports
    // it in its turn and the remaining files are still checked.
    for (const std::string& path : parsed.operands) {
        checked_file f;
        f.path = path;
        f.image = read_image_file(path);
        f.kind = kind_of(path, f.image, mode, f.mode);
        if (f.kind == file_kind::levels && f.image.open_error.empty()) {
            f.values = levels_as_loaded(f.image).values;
        }
        files.push_back(std::move(f));
    }
    return exit_good;
}

// The tile slots the level files among `files` use: those decide which slots matter.
std::array<bool, 64> slots_in_use(const std::vector<checked_file>& files) {
    std::array<bool, 64> used = {};
    for (const checked_file& f : files) {
        if (f.kind != file_kind::levels || !f.image.open_error.empty()) {
            continue;
        }
        for (int32_t level = 1; level <= 60; ++level) {
            for (int32_t column = 1; column <= 16; ++column) {
                for (int32_t row = 1; row <= 12; ++row) {
                    const int16_t v = f.values[value_index(level, column, row)];
                    // The range test also keeps the index inside the 64 entries: cells can hold
                    // any 16-bit value, negative ones included, and check_levels is what reports
                    // those.
                    if (v >= 1 && v <= 63) {
                        used[v] = true;
                    }
                }
            }
        }
    }
    return used;
}

// Reports what keeps the editor from loading or drawing one file, and for a level file the
// files kept beside it. Returns the number of problems.
int32_t check_file(const checked_file& f, const std::array<bool, 64>& used) {
    // Nothing more can be said of an unopened file, so this returns before the notes on the files
    // kept beside it.
    if (!f.image.open_error.empty()) {
        report(cannot_open(f.path, f.image.open_error));
        return 1;
    }
    int32_t problems = 0;
    if (f.kind == file_kind::unknown) {
        std::cout << shown_name(f.path)
                  << ": cannot tell a level file from a tile file (name it .lev, .c04 or .e16, "
                     "or give --mode for a tile file)\n";
        problems = 1;
    } else if (f.kind == file_kind::levels) {
        problems = check_image(f, level_load_address, level_data_bytes);
        if (f.image.has_header) {
            problems += check_levels(f, f.values);
        }
    } else {
        problems = check_image(f, sprite_load_address, sprite_data_bytes);
        if (f.image.has_header) {
            problems += check_sprites(f, used);
        }
    }
    // Notes on slots do not count, so a tile file can have notes printed and still be called ok.
    if (problems == 0) {
        std::cout << shown_name(f.path) << ": ok ("
                  << (f.kind == file_kind::levels ? std::string("60 levels")
                                                  : "tiles for mode " + std::to_string(f.mode))
                  << ")\n";
    }
    // Runs whether or not the level file has problems, and leaves the count as it is: a pending
    // journal alone does not make the check fail.
    if (f.kind == file_kind::levels) {
        name_kept_files(f.path, f.values);
    }
    return problems;
}

}  // namespace

int command_check(const arguments& args) {
    std::vector<checked_file> files;
    // A usage error ends the run before any file is reported on.
    if (const int status = take_arguments(args, files); status != exit_good) {
        return status;
    }
    const std::array<bool, 64> used = slots_in_use(files);
    int32_t problems = 0;
    for (const checked_file& f : files) {
        problems += check_file(f, used);
    }
    return problems == 0 ? exit_good : exit_problem;
}

}  // namespace levels
