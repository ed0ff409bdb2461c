// The journal of unsaved edits seen from the tool: recover applies it to the level file it was
// made against and refuses any other, check names the journals beside a level file, and an
// output that an editor has open gets a warning.
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/journal.h"
#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;

// Drives the tool as a separate process against journals written by hand beside Korel.lev, and
// judges it by exit status, message text and the bytes left on disk. A journal line names the
// value a cell held and the value it gets, so the tests read the sample's cells with value()
// before they compose lines that fit, or deliberately do not fit, the file. Expected results are
// copies of the original bytes changed with set_value. Within a test the steps build on one
// another: the journals, level file and marked names left by one run are the input of the next.
class Recover : public SampleFiles {
   protected:
    // A journal of `lines` made against Korel.lev, as the editor writes it.
    void write_journal(const std::string& name, const std::vector<std::string>& lines,
                       const std::string& last = "") {
        std::string text = std::string(journal_first_line_start) +
                           "Korel.lev; korel-levels recover Korel.lev " + name +
                           " -o Korel.lev applies them\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        // `last` goes in without a line end, which is how a write that stopped halfway would leave
        // the journal.
        write_text(at(name), text + last);
    }
    // Reads the cell that set_value writes: two bytes, low byte first, after the 7 bytes that
    // precede the values. The cast brings back the sign: -5 is stored as FB FF, which joins to
    // 0xFFFB, or 65531 as an int, and becomes -5 again as int16_t.
    int16_t value(const bytes& file, int32_t level, int32_t column, int32_t row) const {
        const size_t i = 7 + 2 * static_cast<size_t>(levels::value_index(level, column, row));
        return static_cast<int16_t>(file[i] | file[i + 1] << 8);
    }
};

TEST_F(Recover, applies_each_line_in_order_to_the_cells_it_was_made_against) {
    const bytes before = read_bytes(at("Korel.lev"));
    const std::string a = levels::cell_spelling(value(before, 1, 2, 2));
    const std::string b = levels::cell_spelling(value(before, 7, 15, 11));
    // The first two lines touch the same cell, and the second expects the A that the first puts
    // there. They can be applied only in the order written: checked against the file as it was,
    // the second would usually not match.
    write_journal("Korel.lev.unsaved",
                  {"level 1, column 2, row 2: " + a + " -> A", "level 1, column 2, row 2: A -> .",
                   "level 7, column 15, row 11: " + b + " -> [-5]"});
    // No journal is named here, so recover takes the one called after the level file,
    // Korel.lev.unsaved.
    const tool_run r = tool({"recover", "Korel.lev", "-o", "out.lev"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Edits are counted by line, not by cell: three lines change two cells. The levels are listed
    // once, although level 1 has two edits.
    EXPECT_NE(r.err.find("applied 3 edits (levels 1, 7)"), std::string::npos) << r.err;
    bytes expected = before;
    // The cell ends at 0, the value spelled ".", and not at the 1 that the first line's A stood
    // for on the way.
    set_value(expected, 1, 2, 2, 0);
    set_value(expected, 7, 15, 11, -5);
    EXPECT_EQ(read_bytes(at("out.lev")), expected);

    // The journal named, into the level file itself; a last line cut short is left out.
    write_journal(
        "Korel.lev.unsaved.1",
        {"level 2, column 3, row 4: " + levels::cell_spelling(value(before, 2, 3, 4)) + " -> P"},
        "level 2, column 3, row 4: P -");
    // The first run wrote to out.lev, so Korel.lev still holds the original bytes and the old
    // value taken from `before` fits.
    const tool_run again = tool({"recover", "Korel.lev", "Korel.lev.unsaved.1", "-o", "Korel.lev"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("the last line is incomplete and left out"), std::string::npos);
    bytes second = before;
    // P is 16. The cut line "P -" starts from that value but has no new one, so the cell keeps
    // what the complete line gave it.
    set_value(second, 2, 3, 4, 16);
    EXPECT_EQ(read_bytes(at("Korel.lev")), second);
}

TEST_F(Recover, refuses_a_journal_made_against_another_version_and_writes_nothing) {
    const bytes before = read_bytes(at("Korel.lev"));
    const int16_t held = value(before, 3, 5, 7);
    // A value certain to differ from the one held: 2 when the cell holds 1, otherwise 1. The
    // journal line built from it is well formed and fails on the old value alone.
    const std::string other = levels::cell_spelling(held == 1 ? 2 : 1);
    struct refusal {
        const char* name;
        std::vector<std::string> lines;
        std::string says;
    };
    // The first case is a proper line whose old value does not fit, and its message gives both
    // values. The other three fail earlier, as text: a missing row, a bracketed 5 where the
    // journal's spelling is a letter, and a level above the 60 that a file has.
    const std::vector<refusal> cases = {
        {"old value differs",
         {"level 3, column 5, row 7: " + other + " -> C"},
         "Korel.lev.unsaved:2: level 3, column 5, row 7 holds " + levels::cell_spelling(held) +
             " in Korel.lev, where the journal expects " + other},
        {"a line that is no journal line", {"level 3, column 5: A -> C"}, "not a journal line"},
        {"a cell spelled otherwise", {"level 3, column 5, row 7: [5] -> C"}, "not a journal line"},
        {"a level past 60", {"level 61, column 5, row 7: A -> C"}, "not a journal line"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        write_journal("Korel.lev.unsaved", c.lines);
        const tool_run r = tool({"recover", "Korel.lev", "-o", "out.lev"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // A run that is refused must not leave even an empty or partial output behind.
        EXPECT_FALSE(std::filesystem::exists(at("out.lev")));
    }
    // The edit line is well formed, but the first line that marks a journal is absent, so the file
    // is refused for what it is and not for its edit.
    write_text(at("notes.txt"), "level 1, column 2, row 2: A -> B\n");
    const tool_run r = tool({"recover", "Korel.lev", "notes.txt", "-o", "out.lev"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a journal of unsaved edits"), std::string::npos) << r.err;
    // Korel.lev.unsaved still holds the last case's line for level 61. It has to be there for this
    // run and gone for the next, which expects the default journal to be missing.
    EXPECT_EQ(tool({"recover", "Korel.lev", "-o", "out.lev"}).status, 1);  // one with a bad line
    std::filesystem::remove(at("Korel.lev.unsaved"));
    const tool_run missing = tool({"recover", "Korel.lev", "-o", "out.lev"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Korel.lev.unsaved: cannot open"), std::string::npos);
    EXPECT_EQ(read_bytes(at("Korel.lev")), before);
}

// A recover into the journal's own level file retires the journal; check tells it from a pending
// one and names the other copies a save keeps beside the level file.
TEST_F(Recover, a_journal_recovered_into_its_level_file_is_marked_applied) {
    const bytes before = read_bytes(at("Korel.lev"));
    const int16_t held = value(before, 1, 2, 2);
    const std::string edit = "level 1, column 2, row 2: " + levels::cell_spelling(held) + " -> " +
                             levels::cell_spelling(held == 1 ? 2 : 1);
    // Both journals carry the same edit. Recovering the first therefore puts the second one's edit
    // into the level file too, which the loop further down relies on.
    write_journal("Korel.lev.unsaved", {edit});
    write_journal("Korel.lev.unsaved.2", {edit});
    write_text(at("Korel.lev.unsaved.bak"), "not a journal name");
    write_bytes(at("Korel.lev.changed"), before);
    write_bytes(at("Korel.lev.damaged.1"), bytes{1, 2, 3});
    const tool_run pending = tool({"check", "Korel.lev"});
    EXPECT_EQ(pending.status, 0);
    // The whole output is compared, not a part of it. That fixes the order of the notes and also
    // shows that Korel.lev.unsaved.bak, whose ending is not a number, gets no note.
    EXPECT_EQ(pending.out,
              "Korel.lev: ok (60 levels)\n"
              "Korel.lev: note: Korel.lev.changed is a version of Korel.lev that another program "
              "wrote while the editor had it open, kept by the editor's save\n"
              "Korel.lev: note: Korel.lev.damaged.1 is a file in the place of Korel.lev that did "
              "not load, kept by the editor's save\n"
              "Korel.lev: note: Korel.lev.unsaved holds edits the editor did not save; "
              "'korel-levels recover Korel.lev Korel.lev.unsaved -o Korel.lev' applies them\n"
              "Korel.lev: note: Korel.lev.unsaved.2 holds edits the editor did not save; "
              "'korel-levels recover Korel.lev Korel.lev.unsaved.2 -o Korel.lev' applies them\n");

    const tool_run applied = tool({"recover", "Korel.lev", "-o", "Korel.lev"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_NE(applied.err.find("the journal is marked applied: Korel.lev.unsaved.applied"),
              std::string::npos)
        << applied.err;
    EXPECT_FALSE(std::filesystem::exists(at("Korel.lev.unsaved")));
    // Read back from disk as the new baseline: the runs below must leave these bytes alone, and
    // the next journal takes its old value from them.
    const bytes recovered = read_bytes(at("Korel.lev"));
    EXPECT_NE(recovered, before);

    // Applied by its name, or by its edits being in the file: said so, status 0, nothing written.
    for (const char* journal : {"Korel.lev.unsaved.applied", "Korel.lev.unsaved.2"}) {
        SCOPED_TRACE(journal);
        const tool_run again = tool({"recover", "Korel.lev", journal, "-o", "out.lev"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find("applied journal"), std::string::npos) << again.err;
        // The cell no longer holds the old value that Korel.lev.unsaved.2 expects. Comparing old
        // values alone would report another version, so the edit's new value has to be recognised
        // in the file.
        EXPECT_EQ(again.err.find("another version"), std::string::npos) << again.err;
        EXPECT_FALSE(std::filesystem::exists(at("out.lev")));
    }
    EXPECT_EQ(read_bytes(at("Korel.lev")), recovered);
    const tool_run after = tool({"check", "Korel.lev"});
    EXPECT_NE(after.out.find("Korel.lev: note: Korel.lev.unsaved.2 holds edits that are all in "
                             "Korel.lev already (applied)\n"),
              std::string::npos)
        << after.out;
    EXPECT_NE(after.out.find("Korel.lev: note: Korel.lev.unsaved.applied is an applied journal: "
                             "its edits are in Korel.lev\n"),
              std::string::npos)
        << after.out;
    // The notes on pending journals contain these words, so their absence shows that neither
    // remaining journal is still offered for recovery.
    EXPECT_EQ(after.out.find("did not save"), std::string::npos) << after.out;

    // The next journal recovered takes the next applied name.
    write_journal("Korel.lev.unsaved",
                  {"level 1, column 2, row 2: " + levels::cell_spelling(value(recovered, 1, 2, 2)) +
                   " -> P"});
    // Korel.lev.unsaved.applied is already taken by the first journal, so this one must get a
    // number instead of replacing it.
    const tool_run next = tool({"recover", "Korel.lev", "-o", "Korel.lev"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(std::filesystem::exists(at("Korel.lev.unsaved.applied.1")));
}

// What recover and check make of journals that are not what they seem, each beside Korel.lev as
// Korel.lev.unsaved.
TEST_F(Recover, journals_that_are_not_what_they_seem) {
    const bytes before = read_bytes(at("Korel.lev"));
    const int16_t held = value(before, 1, 2, 2);
    const int16_t other = held == 1 ? 2 : 1;
    const std::string edit = "level 1, column 2, row 2: " + levels::cell_spelling(held) + " -> " +
                             levels::cell_spelling(other);
    // Kept without its line end so that a case can add its own, LF or CR LF.
    const std::string first = std::string(journal_first_line_start) +
                              "Korel.lev; korel-levels recover Korel.lev Korel.lev.unsaved -o "
                              "Korel.lev applies them";
    const std::filesystem::path journal = at("Korel.lev.unsaved");
    std::filesystem::create_directory(at("elsewhere"));
    write_text(at("elsewhere/notes.txt"), "a file of notes\n");
    // Other.lev has the same bytes as Korel.lev, so an edit made for one fits the other. A journal
    // that names Other.lev can then be refused only because of the name.
    write_bytes(at("Other.lev"), before);
    // One odd journal: `make` puts it in place, and the remaining fields say what the two commands
    // must make of it. `recover` is looked for anywhere in the error output, while `check` must
    // directly follow "Korel.lev: note: " in the standard output.
    struct oddity {
        const char* name;
        std::function<void()> make;
        int status;           // of recover Korel.lev -o out.lev
        bool writes;          // whether it writes out.lev
        std::string recover;  // what recover says
        std::string check;    // check's note on the journal
    };
    const oddity cases[] = {
        {"an editor stopped between its save and the journal's removal",
         [&] {
             // The level file already has the edit's new value while the journal is still there as
             // pending, so there is nothing left to write and recover succeeds without an output.
             bytes saved = before;
             set_value(saved, 1, 2, 2, other);
             write_bytes(at("Korel.lev"), saved);
             write_text(journal, first + "\n" + edit + "\n");
         },
         0, false, "its edits are all in Korel.lev already (an applied journal)",
         "Korel.lev.unsaved holds edits that are all in Korel.lev already (applied)"},
        {"a journal of another level file",
         [&] {
             write_text(journal, std::string(journal_first_line_start) +
                                     "Other.lev; korel-levels recover Other.lev "
                                     "Korel.lev.unsaved -o Other.lev applies them\n" +
                                     edit + "\n");
         },
         1, false,
         "Korel.lev.unsaved: its first line names the level file Other.lev, not Korel.lev; "
         "nothing was written ('--other-level-file' applies it to Korel.lev anyway)",
         "Korel.lev.unsaved holds edits of the level file Other.lev, not of Korel.lev"},
        {"a journal made against another version",
         [&] {
             // Its new value is neither what the cell holds nor what the journal expects.
             const int16_t third = held != 5 && other != 5 ? 5 : held != 6 && other != 6 ? 6 : 7;
             // If the new value were the one held, the edit could pass for one already applied, as
             // in the first case. With 1 held, `other` is 2 and the new value 5; with 5 held,
             // `other` is 1 and the new value 6.
             write_text(journal, first + "\n" +
                                     "level 1, column 2, row 2: " + levels::cell_spelling(other) +
                                     " -> " + levels::cell_spelling(third) + "\n");
         },
         1, false, "the journal was made against another version of the level file",
         "Korel.lev.unsaved holds edits made against another version of Korel.lev (line 2: level "
         "1, column 2, row 2 holds " +
             levels::cell_spelling(held) + ", where the journal expects " +
             levels::cell_spelling(other) + "): recover refuses it"},
        {"CR LF line ends", [&] { write_text(journal, first + "\r\n" + edit + "\r\n"); }, 0, true,
         "applied 1 edit (level 1)", "Korel.lev.unsaved holds edits the editor did not save"},
        {"a gap in the middle",
         [&] {
             write_text(journal, first + "\n" + edit.substr(0, 20) + edit + "\n" + edit + "\n");
         },
         1, false, "Korel.lev.unsaved:2: not a journal line: level 1, column 2, rlevel 1",
         "Korel.lev.unsaved:2: not a journal line: level 1, column 2, rlevel 1"},
        // A disk that lost the last writes leaves zeros past the last line: those edits
        // cannot be read, which is no cut line to leave out.
        {"zeros past the last line",
         [&] { write_text(journal, first + "\n" + edit + "\n" + std::string(300, '\0')); }, 1,
         false, "Korel.lev.unsaved:3: not a journal line: \\x00\\x00",
         "Korel.lev.unsaved:3: not a journal line: \\x00\\x00"},
        {"a last line no write of the editor began",
         [&] { write_text(journal, first + "\n" + edit + "\nlevel 1, colXmn"); }, 1, false,
         "Korel.lev.unsaved:3: not a journal line: level 1, colXmn",
         "Korel.lev.unsaved:3: not a journal line: level 1, colXmn"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0644), 0); }, 1, false,
         "Korel.lev.unsaved: cannot open", "Korel.lev.unsaved is a FIFO, not a journal"},
        {"a directory", [&] { std::filesystem::create_directory(journal); }, 1, false,
         "Korel.lev.unsaved: cannot open", "Korel.lev.unsaved is a directory, not a journal"},
        {"a link to a file elsewhere",
         [&] { std::filesystem::create_symlink("elsewhere/notes.txt", journal); }, 1, false,
         "not a journal of unsaved edits",
         "Korel.lev.unsaved is a symbolic link to elsewhere/notes.txt, not a journal of the "
         "editor"},
        {"an empty file", [&] { write_text(journal, ""); }, 1, false,
         "not a journal of unsaved edits", "Korel.lev.unsaved is an empty file, not a journal"},
        {"a first line alone", [&] { write_text(journal, first + "\n"); }, 0, false,
         "a journal without edits; nothing was written",
         "Korel.lev.unsaved is a journal without edits"},
    };
    for (const oddity& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case changes the level file itself, so it is put back before the next journal
        // is made.
        write_bytes(at("Korel.lev"), before);
        // The previous journal may be a directory, a FIFO or a link. remove_all copes with these
        // and removes a link without following it; a link left in place would send the next
        // write_text into elsewhere/notes.txt.
        std::filesystem::remove_all(journal);
        std::filesystem::remove(at("out.lev"));
        c.make();
        // The output is out.lev and not Korel.lev, so the journal is not marked applied and check
        // below sees the same state. The FIFO has no writer, so a plain blocking open of it would
        // hang the test here.
        const tool_run r = tool({"recover", "Korel.lev", "-o", "out.lev"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.recover), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::exists(at("out.lev")), c.writes);
        const tool_run checked = tool({"check", "Korel.lev"});
        EXPECT_NE(checked.out.find("Korel.lev: note: " + c.check), std::string::npos)
            << checked.out;
    }
    // Told, recover applies a journal of another level file.
    write_text(journal, std::string(journal_first_line_start) +
                            "Other.lev; korel-levels recover Other.lev Korel.lev.unsaved -o "
                            "Other.lev applies them\n" +
                            edit + "\n");
    // The loop's last case left Korel.lev with its original bytes, so the edit's old value fits
    // and the name in the first line is the one obstacle the option has to lift.
    const tool_run told = tool({"recover", "--other-level-file", "Korel.lev", "-o", "Korel.lev"});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(value(read_bytes(at("Korel.lev")), 1, 2, 2), other);
    EXPECT_TRUE(std::filesystem::exists(journal)) << "not marked applied: not its level file";

    // A journal that a running editor still writes (it holds an exclusive lock on it, as here)
    // stays where it is after a recover into its level file.
    write_bytes(at("Korel.lev"), before);
    // The journal names Korel.lev again, and the level file was put back just above; with the edit
    // still in it, recover would find nothing to apply.
    write_text(journal, first + "\n" + edit + "\n");
    const int lock = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // The lock belongs to this open descriptor and lasts until it is closed, so it has to stay
    // open across both the check and the recover that follow.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_NE(tool({"check", "Korel.lev"})
                  .out.find("Korel.lev.unsaved is the journal of an editor that is running"),
              std::string::npos);
    const tool_run running = tool({"recover", "Korel.lev", "-o", "Korel.lev"});
    ::close(lock);
    // The lock does not make recover fail: the run succeeds, and what it leaves undone is marking
    // the journal applied.
    EXPECT_EQ(running.status, 0) << running.err;
    EXPECT_NE(running.err.find("an editor still writes this journal, so it stays as it is"),
              std::string::npos)
        << running.err;
    EXPECT_TRUE(std::filesystem::exists(journal));
}

// A journal is read whole or not at all: one past the bound is refused, not cut.
TEST_F(Recover, a_journal_past_its_bound_is_refused_whole) {
    write_journal("Korel.lev.unsaved", {});
    // 64 << 20 is 67,108,864 bytes, so this is one byte past the bound. The file grows with zeros,
    // which would be refused as a bad line if they were read; the message checked below is the one
    // about the size.
    std::filesystem::resize_file(at("Korel.lev.unsaved"), (size_t{64} << 20) + 1);
    const tool_run r = tool({"recover", "Korel.lev", "-o", "out.lev"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Korel.lev.unsaved: larger than 64 MiB"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(at("out.lev")));
}

// The editor holds its level file with a shared lock; here the test holds one as it does.
TEST_F(Recover, an_output_the_editor_has_open_is_written_with_a_warning) {
    const int held = ::open(at("Korel.lev").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    // Checks that the lock taken here is the one the editor's own test looks for; otherwise a
    // missing warning below could be the fault of this setup.
    EXPECT_TRUE(level_file_held_by_editor(at("Korel.lev").string()));
    const std::string text = tool({"dump", "Korel.lev"}).out;
    write_text(at("levels.txt"), text);
    const tool_run r = tool({"load", "levels.txt", "-o", "Korel.lev"});
    // The lock is a notice and not a bar: load still succeeds, and the warning comes on top of
    // that.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("korel-levels: Korel.lev: the editor has this file open; its next F3 "
                         "adds its own edits to your version"),
              std::string::npos)
        << r.err;
    ::close(held);
    EXPECT_FALSE(level_file_held_by_editor(at("Korel.lev").string()));
    // The same command with the lock gone, which ties the warning to the lock and not to writing
    // over an existing level file.
    const tool_run unheld = tool({"load", "levels.txt", "-o", "Korel.lev"});
    EXPECT_EQ(unheld.err.find("the editor has this file open"), std::string::npos);
}

}  // namespace
