// The journal of unsaved edits seen from the tool: recover applies it to the level file it was
// made against and refuses any other, check names the journals beside a level file, and an
// output that an editor has open gets a warning.
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "editor/journal.h"
#include "tests/levels/levels_support.h"

namespace {

using namespace levels_test;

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
        write_text(at(name), text + last);
    }
    int16_t value(const bytes& file, int32_t level, int32_t column, int32_t row) const {
        const size_t i = 7 + 2 * static_cast<size_t>(levels::value_index(level, column, row));
        return static_cast<int16_t>(file[i] | file[i + 1] << 8);
    }
};

TEST_F(Recover, applies_each_line_in_order_to_the_cells_it_was_made_against) {
    const bytes before = read_bytes(at("Korel.lev"));
    const std::string a = levels::cell_spelling(value(before, 1, 2, 2));
    const std::string b = levels::cell_spelling(value(before, 7, 15, 11));
    write_journal("Korel.lev.unsaved",
                  {"level 1, column 2, row 2: " + a + " -> A", "level 1, column 2, row 2: A -> .",
                   "level 7, column 15, row 11: " + b + " -> [-5]"});
    const tool_run r = tool({"recover", "Korel.lev", "-o", "out.lev"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("applied 3 edits (levels 1, 7)"), std::string::npos) << r.err;
    bytes expected = before;
    set_value(expected, 1, 2, 2, 0);
    set_value(expected, 7, 15, 11, -5);
    EXPECT_EQ(read_bytes(at("out.lev")), expected);

    // The journal named, into the level file itself; a last line cut short is left out.
    write_journal(
        "Korel.lev.unsaved.1",
        {"level 2, column 3, row 4: " + levels::cell_spelling(value(before, 2, 3, 4)) + " -> P"},
        "level 2, column 3, row 4: P -");
    const tool_run again = tool({"recover", "Korel.lev", "Korel.lev.unsaved.1", "-o", "Korel.lev"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("the last line is incomplete and left out"), std::string::npos);
    bytes second = before;
    set_value(second, 2, 3, 4, 16);
    EXPECT_EQ(read_bytes(at("Korel.lev")), second);
}

TEST_F(Recover, refuses_a_journal_made_against_another_version_and_writes_nothing) {
    const bytes before = read_bytes(at("Korel.lev"));
    const int16_t held = value(before, 3, 5, 7);
    const std::string other = levels::cell_spelling(held == 1 ? 2 : 1);
    struct refusal {
        const char* name;
        std::vector<std::string> lines;
        std::string says;
    };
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
        EXPECT_FALSE(std::filesystem::exists(at("out.lev")));
    }
    write_text(at("notes.txt"), "level 1, column 2, row 2: A -> B\n");
    const tool_run r = tool({"recover", "Korel.lev", "notes.txt", "-o", "out.lev"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a journal of unsaved edits"), std::string::npos) << r.err;
    EXPECT_EQ(tool({"recover", "Korel.lev", "-o", "out.lev"}).status, 1);  // one with a bad line
    std::filesystem::remove(at("Korel.lev.unsaved"));
    const tool_run missing = tool({"recover", "Korel.lev", "-o", "out.lev"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Korel.lev.unsaved: cannot open"), std::string::npos);
    EXPECT_EQ(read_bytes(at("Korel.lev")), before);
}

TEST_F(Recover, check_names_every_journal_beside_the_level_file) {
    write_journal("Korel.lev.unsaved", {});
    write_journal("Korel.lev.unsaved.2", {});
    write_text(at("Korel.lev.unsaved.bak"), "not a journal name");
    const tool_run r = tool({"check", "Korel.lev"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Korel.lev: note: Korel.lev.unsaved holds edits the editor did not save; "
                         "'korel-levels recover Korel.lev Korel.lev.unsaved -o Korel.lev' "
                         "applies them"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("note: Korel.lev.unsaved.2 holds"), std::string::npos);
    EXPECT_EQ(r.out.find("unsaved.bak"), std::string::npos);
}

// The editor holds its level file with a shared lock; here the test holds one as it does.
TEST_F(Recover, an_output_the_editor_has_open_is_written_with_a_warning) {
    const int held = ::open(at("Korel.lev").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    EXPECT_TRUE(level_file_held_by_editor(at("Korel.lev").string()));
    const std::string text = tool({"dump", "Korel.lev"}).out;
    write_text(at("levels.txt"), text);
    const tool_run r = tool({"load", "levels.txt", "-o", "Korel.lev"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("korel-levels: Korel.lev: the editor has this file open; its next F3 "
                         "adds its own edits to your version"),
              std::string::npos)
        << r.err;
    ::close(held);
    EXPECT_FALSE(level_file_held_by_editor(at("Korel.lev").string()));
    const tool_run unheld = tool({"load", "levels.txt", "-o", "Korel.lev"});
    EXPECT_EQ(unheld.err.find("the editor has this file open"), std::string::npos);
}

}  // namespace
