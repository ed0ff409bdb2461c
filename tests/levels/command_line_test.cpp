// The tool as command-line users expect it: '-' reads standard input in every command that reads
// a file, dump writes a file with -o, a picture is never written under another picture type's
// name, operands given in the wrong order get a hint, and a failed write names the system's
// reason beside the error code, and an output never replaces a file of the other kind.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/journal.h"
#include "levels/level_file.h"
#include "tests/levels/levels_support.h"

namespace {

using levels_test::read_bytes;
using levels_test::tool_run;

// Runs the tool the way a shell user would and checks what it prints, what status it gives and
// which files it leaves behind. A test usually makes its reference files with the tool itself,
// then compares later runs with them byte for byte, so the setup runs use ASSERT to stop where a
// missing reference would make the rest meaningless. Refused commands are checked twice over: for
// the message, and for outputs that were not created or not changed. The later tests also install
// the build into a scratch prefix and write over files of the other kind with and without --force.
class CommandLine : public levels_test::SampleFiles {};

TEST_F(CommandLine, a_dash_reads_standard_input_in_every_command_that_reads_a_file) {
    // These three runs read named files; their outputs are the references that the piped runs
    // below must match byte for byte.
    ASSERT_EQ(tool({"dump", "Korel.lev", "-o", "levels.txt"}).status, 0);
    ASSERT_EQ(tool({"render", "Korel.lev", "Korel.e16", "-o", "file.png"}).status, 0);
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    // A sheet of empty slots is a wholly transparent picture, which takes every slot from the
    // base file.
    levels_test::bytes empty(7 + 8448, 0);
    // The first 7 bytes are the header, taken from the sample so that the zeroed file still counts
    // as a tile file. 8448 is 64 slots of 132 bytes. The temporary vector lives until the end of
    // this statement, long enough for the copy.
    std::copy_n(read_bytes(at("Korel.e16")).begin(), 7, empty.begin());
    levels_test::write_bytes(at("empty.e16"), empty);
    ASSERT_EQ(tool({"export-tiles", "empty.e16", "-o", "clear.png"}).status, 0);
    struct piped {
        std::vector<std::string> args;
        const char* input;
        const char* written;  // the file the command writes, equal to `same_as`
        const char* same_as;
    };
    // The cases that read a tile file from '-' pass --mode 7, since standard input has no .c04 or
    // .e16 in its name to tell the mode by. Loading the dumped text and importing the exported
    // sheet must give back the sample files exactly, so these cases check the round trip as well.
    for (const piped& p : {
             piped{{"dump", "-", "-o", "piped.txt"}, "Korel.lev", "piped.txt", "levels.txt"},
             piped{{"load", "-", "-o", "piped.lev"}, "levels.txt", "piped.lev", "Korel.lev"},
             piped{{"render", "-", "Korel.e16", "-o", "piped.png"},
                   "Korel.lev",
                   "piped.png",
                   "file.png"},
             piped{{"render", "Korel.lev", "-", "--mode", "7", "-o", "piped.png"},
                   "Korel.e16",
                   "piped.png",
                   "file.png"},
             piped{{"export-tiles", "-", "--mode", "7", "-o", "piped.png"},
                   "Korel.e16",
                   "piped.png",
                   "sheet.png"},
             piped{{"import-tiles", "-", "-o", "piped.e16"}, "sheet.png", "piped.e16", "Korel.e16"},
             piped{{"repair", "-", "-o", "piped.lev"}, "Korel.lev", "piped.lev", "Korel.lev"},
             piped{{"import-tiles", "sheet.png", "--base", "-", "--mode", "7", "-o", "piped.e16"},
                   "Korel.e16",
                   "piped.e16",
                   "Korel.e16"},
         }) {
        SCOPED_TRACE(p.args[0] + " " + p.args[1]);
        // Several cases write the same name, and piped.png is compared with file.png twice in a
        // row. Without the removal, a run that wrote nothing could pass on the file left by the
        // case before. Removing a file that does not exist is no error.
        std::filesystem::remove(at(p.written));
        // The third argument is the file fed to the tool as standard input.
        const tool_run r = tool(p.args, "", at(p.input).string());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(at(p.written)), read_bytes(at(p.same_as)));
    }
    // There is no file name to go by here, yet the input is recognised as levels, and the report
    // calls it "standard input" in place of a name.
    const tool_run check = tool({"check", "-"}, "", at("Korel.lev").string());
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "standard input: ok (60 levels)\n");
    const tool_run diff = tool({"diff", "-", "Korel.lev"}, "", at("Korel.lev").string());
    EXPECT_EQ(diff.status, 0);
    const tool_run unknown = tool({"check", "-"}, "", at("sheet.png").string());
    EXPECT_EQ(unknown.status, 1);
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix. The rest of the report is left open and shown if the test fails.
    EXPECT_EQ(unknown.out.rfind("standard input: ", 0), 0u) << unknown.out;
    const tool_run no_mode =
        tool({"export-tiles", "-", "-o", "x.png"}, "", at("Korel.e16").string());
    EXPECT_EQ(no_mode.status, 2);
    EXPECT_EQ(no_mode.err.substr(0, no_mode.err.find('\n')),
              "korel-levels: export-tiles: cannot tell the mode from 'standard input' (not .c04 or "
              ".e16): give --mode 1 or 7");
    // Standard input can be read through just once, so a second '-' would find nothing left; the
    // command is refused as misuse with status 2.
    const tool_run twice = tool({"diff", "-", "-"}, "", at("Korel.lev").string());
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "korel-levels: diff: '-' (standard input) given twice");
}

TEST_F(CommandLine, dump_writes_its_text_with_o_as_it_writes_standard_output) {
    const tool_run out = tool({"dump", "Korel.lev"});
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(tool({"dump", "Korel.lev", "-o", "levels.txt"}).status, 0);
    // The two forms must agree to the last byte, so -o may not add a heading or a message of its
    // own to the text.
    EXPECT_EQ(levels_test::read_text(at("levels.txt")), out.out);
}

TEST_F(CommandLine, wrong_names_and_operands_in_the_wrong_order_are_refused_with_a_hint) {
    // A real picture is needed for the case that hands sheet.png to export-tiles, where the tool
    // has to say that it is a picture. The other operands are samples.
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    struct refusal {
        std::vector<std::string> args;
        const char* message;
    };
    for (const refusal& r : {
             refusal{{"render", "Korel.lev", "Korel.e16", "-o", "x.jpg"},
                     "korel-levels: render: 'x.jpg' is not named .png: this command writes a PNG "
                     "picture, whatever the name says"},
             refusal{{"export-tiles", "Korel.e16", "-o", "x.jpg"},
                     "korel-levels: export-tiles: 'x.jpg' is not named .png: this command writes "
                     "a PNG picture, whatever the name says"},
             refusal{{"render", "Korel.e16", "Korel.lev", "-o", "x.png"},
                     "korel-levels: render: the level file comes first, then the tile file: "
                     "render Korel.lev Korel.e16 -o FILE.png"},
             refusal{{"import-tiles", "Korel.e16", "-o", "x.png"},
                     "korel-levels: import-tiles: 'Korel.e16' is in the wrong place: import-tiles "
                     "reads the picture and writes the tile file (import-tiles SHEET.png -o "
                     "SPRITES); to draw a tile file as a picture use export-tiles"},
             refusal{{"export-tiles", "sheet.png", "-o", "x.e16"},
                     "korel-levels: export-tiles: 'sheet.png' is a picture: export-tiles reads a "
                     "tile file and writes the PNG (export-tiles SPRITES -o SHEET.png); to read "
                     "a picture use import-tiles"},
             refusal{{"load", "Korel.lev", "-o", "levels.txt"},
                     "korel-levels: load: 'Korel.lev' is a level file: load reads a level text "
                     "and writes the level file (load TEXT -o LEVELS); 'korel-levels dump "
                     "Korel.lev -o levels.txt' goes the other way"},
             refusal{{"dump", "Korel.lev", "-o", "x.lev"},
                     "korel-levels: dump: 'x.lev' is named as a level file: dump writes the text "
                     "(dump LEVELS -o TEXT); 'korel-levels load TEXT -o x.lev' writes a level "
                     "file"},
         }) {
        SCOPED_TRACE(r.args[0]);
        const tool_run t = tool(r.args);
        EXPECT_EQ(t.status, 2);
        EXPECT_EQ(t.err.substr(0, t.err.find('\n')), r.message);
        // No case may create any of these names, so the whole list is checked after each run. A
        // setup step that wrote levels.txt or x.png would make this fail; sheet.png is left out
        // because the test makes it first.
        for (const char* name : {"x.jpg", "x.png", "x.e16", "levels.txt", "x.lev"}) {
            EXPECT_FALSE(std::filesystem::exists(at(name))) << name;
        }
    }
}

TEST_F(CommandLine, a_failed_write_names_the_systems_reason_beside_the_error_code) {
    // The input is a tile file where a picture is expected, and the output directory does not
    // exist either. Which of the two is reported is left open; just the status is checked, 1 as
    // for a failed run and not the 2 that the same mistake gives when the file is named as an
    // operand.
    const tool_run r =
        tool({"import-tiles", "-", "-o", "missing/Korel.e16"}, "", at("Korel.e16").string());
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(tool({"export-tiles", "Korel.e16", "-o", "sheet.png"}).status, 0);
    const tool_run w = tool({"import-tiles", "sheet.png", "-o", "missing/Korel.e16"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err,
              "korel-levels: missing/Korel.e16: cannot write: No such file or directory (Bad file "
              "name, error 64)\n");
    // The output name is taken by a directory, so the path exists but cannot be opened for
    // writing. The system's reason changes while the error code in brackets stays 64.
    std::filesystem::create_directory(at("folder.e16"));
    EXPECT_EQ(tool({"import-tiles", "sheet.png", "-o", "folder.e16"}).err,
              "korel-levels: folder.e16: cannot write: Is a directory (Bad file name, error 64)\n");
    // A kernel file takes no new names beside it and refuses the write itself: the reason is the
    // write's, not that of the copy that could not be made.
    ASSERT_EQ(tool({"dump", "Korel.lev", "-o", "d.txt"}).status, 0);
    const tool_run k = tool({"load", "d.txt", "-o", "/proc/version"});
    EXPECT_EQ(k.status, 1);
    EXPECT_EQ(k.err,
              "korel-levels: /proc/version: cannot write: Input/output error (Device I/O error, "
              "error 57)\n");

    // A user who may not write the directory, in a child that drops to that user's uid.
    if (std::system("command -v setpriv >/dev/null") != 0) {
        // This ends the test at once, so a check that does not need another user belongs above
        // this point. The checks already made still count.
        GTEST_SKIP() << "setpriv is not installed";
    }
    std::filesystem::create_directory(at("locked"));
    // The other user must be able to enter the directory and read the sheet, or the run would fail
    // before it came to the write. 0755 allows that and still keeps others from creating files,
    // which is the failure wanted for locked.
    for (const std::filesystem::path& p : {dir, at("locked")}) {
        std::filesystem::permissions(p, std::filesystem::perms(0755));
    }
    std::filesystem::permissions(at("sheet.png"), std::filesystem::perms(0644));
    const std::string err = (dir / "user.err").string();
    // The shell opens the error file before setpriv changes the user, so the message can be stored
    // in a directory where that user may not write. The cd lets the command use relative names,
    // which the message then repeats as given.
    const std::string command = "cd " + levels_test::quoted(dir.string()) +
                                " && setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                levels_test::quoted(KOREL_LEVELS_PATH) +
                                " import-tiles sheet.png -o locked/Korel.e16 2>" +
                                levels_test::quoted(err);
    // std::system returns the shell's wait status, not the bare exit code, so it is tested for
    // being nonzero and not compared with 1.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(levels_test::read_text(err),
              "korel-levels: locked/Korel.e16: cannot write: Permission denied (Bad file name, "
              "error 64)\n");
    EXPECT_FALSE(std::filesystem::exists(at("locked/Korel.e16")));
}

// `cmake --install` of the build puts the tool and its manual page, made from its help, under
// the prefix; the page has a section for every command and groff reads it without a warning.
TEST_F(CommandLine, the_install_puts_the_tool_and_its_manual_page_under_the_prefix) {
    // The directory that holds the tool is taken as the build directory, so the install step
    // depends on the tool being built at the top of the build tree.
    const std::filesystem::path build = std::filesystem::path(KOREL_LEVELS_PATH).parent_path();
    const std::filesystem::path prefix = dir / "prefix";
    ASSERT_EQ(std::system(("cmake --install " + levels_test::quoted(build.string()) + " --prefix " +
                           levels_test::quoted(prefix.string()) + " >/dev/null")
                              .c_str()),
              0);
    const tool_run installed = levels_test::run_tool(dir, {"--version"});
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin" / "korel-levels"));
    // The pipeline's status is that of grep, and -x makes it succeed when a whole line matches.
    // The final line break is cut from the expected version because grep would read it as the
    // start of a second, empty pattern.
    EXPECT_EQ(std::system((levels_test::quoted((prefix / "bin" / "korel-levels").string()) +
                           " --version | grep -qx " +
                           levels_test::quoted(installed.out.substr(0, installed.out.size() - 1)))
                              .c_str()),
              0);
    const std::filesystem::path page = prefix / "share" / "man" / "man1" / "korel-levels.1";
    const std::string text = levels_test::read_text(page);
    EXPECT_EQ(text.rfind(".TH KOREL\\-LEVELS 1", 0), 0u);
    // The sections a reader of manual pages looks for, in their usual order.
    size_t last = 0;
    for (const char* section :
         {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH EXIT STATUS\n", ".SH FILES\n",
          ".SH EXAMPLES\n", ".SH SEE ALSO\n"}) {
        // A missing section gives npos, the largest value, so the order check passes and the check
        // above it is the one that fails. The position of the last section found is then kept, so
        // one missing section does not upset the order check of those after it.
        const size_t at = text.find(section);
        EXPECT_NE(at, std::string::npos) << section;
        EXPECT_GT(at, last) << section;
        last = at == std::string::npos ? last : at;
    }
    const size_t synopsis = text.find(".SH SYNOPSIS\n"), description = text.find(".SH DESCRIPTION");
    // The names are spelled as in the page source, where a hyphen is written as a backslash and a
    // hyphen.
    for (const char* command :
         {"check", "render", "dump", "load", "diff", "repair", "export\\-tiled", "import\\-tiled",
          "export\\-tiles", "import\\-tiles", "recover"}) {
        // Its usage in the synopsis, its description under its name.
        const size_t usage = text.find(std::string(".PP\nkorel\\-levels ") + command + " ");
        // The space after the command keeps a longer name from matching. A missing usage line
        // gives npos, which is not below the description's position, so it fails here too.
        EXPECT_TRUE(usage > synopsis && usage < description) << command;
        EXPECT_GT(text.find(std::string(".SS ") + command + "\n"), description) << command;
    }
    if (std::system("command -v groff >/dev/null") == 0) {
        const std::string warnings = (dir / "groff.err").string();
        EXPECT_EQ(std::system(("groff -man -Tutf8 -ww -z " + levels_test::quoted(page.string()) +
                               " 2>" + levels_test::quoted(warnings))
                                  .c_str()),
                  0);
        // groff can warn and still exit with 0, so its error output has to be empty as well. -ww
        // turns on all warnings and -z drops the formatted page.
        EXPECT_EQ(levels_test::read_text(warnings), "");
    }
    if (std::system("command -v man >/dev/null") == 0) {
        const std::string shown = (dir / "man.out").string();
        EXPECT_EQ(std::system(("MANWIDTH=80 man -l " + levels_test::quoted(page.string()) + " >" +
                               levels_test::quoted(shown) + " 2>&1")
                                  .c_str()),
                  0);
        // The line breaks on both sides make sure the heading stands alone on its line in the page
        // as a reader sees it.
        EXPECT_NE(levels_test::read_text(shown).find("\nEXIT STATUS\n"), std::string::npos);
    }
}

}  // namespace

// Every output replaces only a file of its own kind, told by what the file holds: levels never
// go over tile images nor tile images over levels, and text or a picture over neither, whatever
// the name says. --force replaces anyway.
TEST_F(CommandLine, an_output_never_replaces_a_file_of_the_other_kind_unless_forced) {
    ASSERT_EQ(tool({"dump", "Korel.lev", "-o", "levels.txt"}).status, 0);
    // The sheet comes from the mode 1 tiles because the import case below reads it with --mode 1.
    ASSERT_EQ(tool({"export-tiles", "Korel.c04", "-o", "sheet.png"}).status, 0);
    ASSERT_EQ(tool({"export-tiled", "Korel.lev", "Korel.e16", "-o", "project"}).status, 0);
    // Writes by hand the record of unsaved changes that the recover case needs, with one change in
    // it. The old value is spelled from the sample itself, so the record agrees with the file it
    // is applied to. The data starts after the 7-byte header, and the vector it points into lives
    // until this statement ends.
    levels_test::write_text(
        at("Korel.lev.unsaved"),
        std::string(journal_first_line_start) +
            "Korel.lev; korel-levels recover Korel.lev Korel.lev.unsaved -o Korel.lev applies "
            "them\nlevel 1, column 1, row 1: " +
            levels::cell_spelling(levels::levels_from_data(read_bytes(at("Korel.lev")).data() +
                                                           7)[levels::value_index(1, 1, 1)]) +
            " -> [-5]\n");
    // What each output holds before comes from copies that no case replaces.
    for (const char* name : {"Korel.lev", "Korel.c04", "Korel.e16"}) {
        // The forced runs below really replace Korel.e16, first with levels and then with text.
        // The copies let a later case start from the proper contents, and the render case reads
        // its tiles from kept-Korel.e16 for the same reason.
        std::filesystem::copy_file(at(name), at(std::string("kept-") + name));
    }
    const std::string tiles = "it holds a tile file", levels = "it holds a level file";
    struct refusal {
        std::vector<std::string> args;  // the output last
        const char* copied;             // what the output holds before
        std::string message;
    };
    // The end of the message depends on the output's name. Tiles in Korel.e16 are "as its name
    // says", tiles in art.lev are "though its name is that of a level file", and names without an
    // extension, such as out and level, add nothing.
    for (const refusal& r : {
             refusal{{"load", "levels.txt", "-o", "Korel.e16"},
                     "Korel.e16",
                     "Korel.e16: cannot write levels over it: " + tiles + " (as its name says)"},
             refusal{{"repair", "Korel.lev", "-o", "art.lev"},
                     "Korel.c04",
                     "art.lev: cannot write levels over it: " + tiles +
                         " (though its name is that of a level file)"},
             refusal{{"recover", "Korel.lev", "-o", "out"},
                     "Korel.e16",
                     "out: cannot write levels over it: " + tiles},
             refusal{{"import-tiled", "project", "-o", "Korel.c04"},
                     "Korel.c04",
                     "Korel.c04: cannot write levels over it: " + tiles + " (as its name says)"},
             refusal{{"import-tiles", "sheet.png", "--mode", "1", "-o", "new.c04"},
                     "Korel.lev",
                     "new.c04: cannot write tile images over it: " + levels +
                         " (though its name is that of a tile file)"},
             refusal{{"dump", "Korel.lev", "-o", "Korel.e16"},
                     "Korel.e16",
                     "Korel.e16: cannot write text over it: " + tiles + " (as its name says)"},
             refusal{{"render", "Korel.lev", "kept-Korel.e16", "-o", "level"},
                     "Korel.lev",
                     "level: cannot write a picture over it: " + levels},
         }) {
        const std::string output = r.args.back();
        SCOPED_TRACE(r.args[0] + " -o " + output);
        // Puts the wrong kind of file in the output's place. Overwriting has to be allowed, since
        // some outputs are samples that exist already or were replaced by a forced run.
        std::filesystem::copy_file(at(std::string("kept-") + r.copied), at(output),
                                   std::filesystem::copy_options::overwrite_existing);
        const levels_test::bytes before = read_bytes(at(output));
        const tool_run refused = tool(r.args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "korel-levels: " + r.message +
                                   "; nothing written (name another file, or give --force to "
                                   "replace it)\n");
        // A refusal must leave the old file as it was, so the output may not be opened for writing
        // before its contents have been judged.
        EXPECT_EQ(read_bytes(at(output)), before);
        // These three commands cover forced writing of text, levels and tile images, one for each
        // kind of data that has a file format or text of its own here.
        if (r.args[0] == "dump" || r.args[0] == "load" || r.args[0] == "import-tiles") {
            std::vector<std::string> forced = r.args;
            // The option goes in before "-o" and the output name, which stay last: load levels.txt
            // --force -o Korel.e16.
            forced.insert(forced.end() - 2, "--force");
            const tool_run replaced = tool(forced);
            EXPECT_EQ(replaced.status, 0) << replaced.err;
            EXPECT_NE(read_bytes(at(output)), before);
        }
    }
    // A file that holds neither kind is replaced whatever its name; a level file by levels.
    levels_test::write_text(at("notes.e16"), "not tiles\n");
    // The name says tiles but the contents do not, and the contents decide, so no --force is
    // needed.
    EXPECT_EQ(tool({"load", "levels.txt", "-o", "notes.e16"}).status, 0);
    EXPECT_EQ(tool({"load", "levels.txt", "-o", "Korel.lev"}).status, 0);
}
