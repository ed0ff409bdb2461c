// recover: the level file with the edits of an editor's journal of unsaved edits applied.
#include <set>

#include "editor/journal.h"
#include "levels/commands.h"
#include "levels/journal_file.h"
#include "levels/level_file.h"

namespace levels {

// Brings journalled edits into a level file in a fixed sequence: parse the request, load the
// levels, read the journal, see whether it was applied already, check the edits against the loaded
// values, change the array in memory, write the output and only then rename the journal. Both
// inputs are held in memory before the output is written, which lets OUT be LEVELS itself. The
// steps share one request and report their own problems, so the command function mainly turns
// their results into an exit status.
const char* const recover_help =
    "Usage: korel-levels recover [--other-level-file] LEVELS [JOURNAL] -o OUT\n"
    "Write OUT: the level file LEVELS with the edits of JOURNAL applied. The editor keeps\n"
    "every edit it has not saved in LEVELS.unsaved beside the level file (the default\n"
    "JOURNAL), one line a changed cell:\n"
    "  level 3, column 5, row 7: M -> A\n"
    "A journal an earlier run left is kept as LEVELS.unsaved.1, .2, ... Each line is applied\n"
    "in order, and only to the cell value it was made against: when a cell holds another\n"
    "value than the line's old one, LEVELS is not the file the journal was made against,\n"
    "and nothing is written. A journal is read whole or not at all: a line that does not\n"
    "parse, or a journal past 64 MiB, writes nothing; only a last line cut short as the\n"
    "editor wrote it is left out. OUT is written as the editor saves; it may be LEVELS\n"
    "itself.\n"
    "\n"
    "When OUT is the level file the journal belongs to, the journal is marked applied: it\n"
    "is renamed JOURNAL.applied (.applied.1, ... when that is taken). A journal so named,\n"
    "or one whose edits are all in LEVELS already, is applied: recover says so and writes\n"
    "nothing.\n"
    "\n"
    "Options:\n"
    "  -o, --output F        the level file to write ('-' for standard output, which must\n"
    "                        not be a terminal)\n"
    "  --other-level-file    apply the journal to LEVELS although its first line names\n"
    "                        another level file\n"
    "  --force               replace a file that holds tile images\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 when OUT was written or the journal was applied already, 1 when the\n"
    "journal cannot be read whole, does not fit LEVELS or a file cannot be read or written,\n"
    "2 for a usage error.\n";

namespace {

// What the command line asks.
struct recover_request {
    std::string levels;   // LEVELS
    std::string journal;  // JOURNAL
    std::string output;   // OUT
    // Lifts only the check of the level file's name. The cell values must still match the
    // journal's old values, and the renaming at the end still depends on whose journal it is.
    bool other_level_file = false;
};

// Fills the request from the command line. It is complete only when exit_good comes back; any
// other status is the exit status to end with.
int take_arguments(const arguments& args, recover_request& request) {
    parsed_arguments parsed;
    if (!parse_arguments(
            "recover", args,
            {{"--output", "-o", true}, {"--other-level-file", nullptr, false}, force_option},
            parsed)) {
        return exit_usage;
    }
    const std::vector<std::string>& operands = parsed.operands;
    if (operands.empty() || operands.size() > 2) {
        return usage_error("recover",
                           "give the level file and, when it is not LEVELS.unsaved, "
                           "the journal");
    }
    // A missing -o becomes an empty string here and is left to check_output to judge.
    request.output = parsed.value("--output").value_or("");
    if (const int status = check_output("recover", request.output, "OUT"); status != exit_good) {
        return status;
    }
    request.levels = operands[0];
    // The default journal name is derived from LEVELS, not from OUT, because the journal lies
    // beside the file the editor had open.
    request.journal = operands.size() == 2 ? operands[1] : journal_name_of(request.levels);
    request.other_level_file = parsed.has("--other-level-file");
    return exit_good;
}

// The levels as the editor had them after its load, which the journal was made against.
bool read_levels(const recover_request& request, level_array& values) {
    const image_file image = read_image_file(request.levels);
    if (!image.open_error.empty()) {
        report(cannot_open(request.levels, image.open_error));
        return false;
    }
    // Only the values are taken and `complete` is not consulted. A file cut short is therefore
    // accepted, with the cells that did not arrive as 0, just as the editor would hold them.
    values = levels_as_loaded(image).values;
    return true;
}

// The journal, read whole, and of this level file unless told otherwise.
bool read_whole_journal(const recover_request& request, journal_text& journal) {
    journal = read_journal(request.journal);
    // The problem text is the failure signal, so it is tested before the journal's other fields
    // are used.
    if (!journal.problem.empty()) {
        report(journal.problem + "; nothing was written");
        return false;
    }
    if (!request.other_level_file &&
        !journal_belongs_to(request.journal, journal, request.levels)) {
        report(request.journal + ": its first line names the level file " + journal.level_name +
               ", not " + request.levels +
               "; nothing was written ('--other-level-file' applies it to " + request.levels +
               " anyway)");
        return false;
    }
    // Zero means that no line was cut. A cut last line is worth a note but not a failure: the
    // edits before it still count.
    if (journal.cut_line != 0) {
        report("note: " + request.journal + ":" + std::to_string(journal.cut_line) +
               ": the last line is incomplete and left out");
    }
    return true;
}

// A journal recover applied before, or whose edits the level file holds already (an editor
// that saved them and was stopped before it removed its journal).
bool was_applied(const recover_request& request, const journal_text& journal,
                 const level_array& values) {
    // The name alone settles it, whatever the cells hold. A true result ends the command with exit
    // status 0 and without writing OUT, even when OUT is a different file from LEVELS.
    if (has_applied_name(request.journal)) {
        report(request.journal + ": an applied journal (its name says so); nothing was written");
        return true;
    }
    if (journal.edits.empty()) {
        report(request.journal + ": a journal without edits; nothing was written");
        return true;
    }
    // Must run before apply_edits. Take the edit M -> A on a cell that already holds A: the check
    // there expects M and would blame another version of the level file.
    if (edits_all_in(journal.edits, values)) {
        report(request.journal + ": its edits are all in " + request.levels +
               " already (an applied journal); nothing was written");
        return true;
    }
    return false;
}

// Each edit in order, on the cell value it was made against.
bool apply_edits(const recover_request& request, const journal_text& journal, level_array& values) {
    int32_t held = 0;
    // A null result means no conflict. The whole list is checked before the first assignment, so a
    // conflict leaves the array unchanged; otherwise `held` supplies the value for the message.
    if (const journal_edit* e = edit_against_another_version(journal.edits, values, held)) {
        report(request.journal + ":" + std::to_string(e->line) + ": " +
               cell_place(e->level, e->column, e->row) + " holds " + cell_spelling(held) + " in " +
               request.levels + ", where the journal expects " + cell_spelling(e->old_value) +
               ": the journal was made against another version of the level file; nothing "
               "was written");
        return false;
    }
    for (const journal_edit& e : journal.edits) {
        // Journal order matters when a cell occurs twice: after M -> A and A -> B it must end as
        // B. Level 3, column 5, row 7 is index 3 + 61 * 5 + 1037 * 7 = 7567. The array access does
        // no range check, so the edits must already lie within the array.
        values[value_index(e.level, e.column, e.row)] = static_cast<int16_t>(e.new_value);
    }
    return true;
}

// Writes a full block of 26,962 bytes behind the editor's standard header, so neither a short
// block nor a differing header in LEVELS carries over to OUT.
bool write_levels(const recover_request& request, const level_array& values) {
    bytes data(level_data_bytes);
    levels_to_data(values, data.data());
    const std::string failure = write_output(request.output, editor_level_header.data(),
                                             editor_level_header.size(), data.data(), data.size());
    if (!failure.empty()) {
        report(failure);
        return false;
    }
    return true;
}

// A journal whose edits are now in its own level file is marked applied, unless an editor
// still writes it.
void retire_journal(const recover_request& request, const journal_text& journal) {
    // Compares with OUT, not LEVELS. When the result goes to another file, the journal's own level
    // file still lacks the edits, so the journal has to stay available.
    if (request.output == "-" || !journal_belongs_to(request.journal, journal, request.output)) {
        return;
    }
    if (journal_written_by_editor(request.journal)) {
        report("note: " + request.journal +
               ": an editor still writes this journal, so it stays as it is");
        return;
    }
    std::string error;
    // An empty name means the renaming failed. That is only a note, because the levels are already
    // written and the command has succeeded.
    const std::string applied = mark_applied(request.journal, error);
    report(applied.empty() ? "note: " + request.journal + ": cannot mark it applied: " + error
                           : "the journal is marked applied: " + applied);
}

// The set names each level once, in ascending order: three edits on levels 7, 3 and 3 give
// "applied 3 edits (levels 3, 7)". The two plurals are chosen separately, so two edits on one
// level give "applied 2 edits (level 3)".
void report_applied(const journal_text& journal) {
    std::set<int32_t> edited;
    for (const journal_edit& e : journal.edits) {
        edited.insert(e.level);
    }
    std::string which;
    for (const int32_t level : edited) {
        which += (which.empty() ? "" : ", ") + std::to_string(level);
    }
    const size_t n = journal.edits.size();
    report("applied " + std::to_string(n) + " edit" + (n == 1 ? "" : "s") + " (level" +
           (edited.size() == 1 ? " " : "s ") + which + ")");
}

}  // namespace

int command_recover(const arguments& args) {
    recover_request request;
    if (const int status = take_arguments(args, request); status != exit_good) {
        return status;
    }
    level_array values = {};
    journal_text journal;
    // The journal is not read when the levels cannot be, so just the first failure is reported.
    if (!read_levels(request, values) || !read_whole_journal(request, journal)) {
        return exit_problem;
    }
    if (was_applied(request, journal, values)) {
        return exit_good;
    }
    // The write is reached only when every edit was accepted.
    if (!apply_edits(request, journal, values) || !write_levels(request, values)) {
        return exit_problem;
    }
    report_applied(journal);
    // Stays last. If the journal were renamed and the write then failed, the edits would be in no
    // level file, and a later run would turn the journal away by its name.
    retire_journal(request, journal);
    return exit_good;
}

}  // namespace levels
