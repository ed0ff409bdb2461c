// What korel-levels offers its `main` and its tests: the subcommands and what they share, the
// option parser every command uses, the messages on standard error, the exit codes, reading
// inputs and writing outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace levels {

enum class data_kind;  // level_file.h

using arguments = std::vector<std::string>;

inline constexpr const char* tool_version = "korel-levels 1.1";

// Exit codes: every file good (or equal), a problem found (or a difference), a usage error (and,
// for diff, a file that cannot be compared).
inline constexpr int exit_good = 0;
inline constexpr int exit_problem = 1;
inline constexpr int exit_usage = 2;

int command_check(const arguments& args);
int command_render(const arguments& args);
int command_dump(const arguments& args);
int command_load(const arguments& args);
int command_diff(const arguments& args);
int command_repair(const arguments& args);
int command_export_tiled(const arguments& args);
int command_import_tiled(const arguments& args);
int command_recover(const arguments& args);
int command_export_tiles(const arguments& args);
int command_import_tiles(const arguments& args);

extern const char* const check_help;
extern const char* const render_help;
extern const char* const dump_help;
extern const char* const load_help;
extern const char* const diff_help;
extern const char* const repair_help;
extern const char* const export_tiled_help;
extern const char* const import_tiled_help;
extern const char* const recover_help;
extern const char* const export_tiles_help;
extern const char* const import_tiles_help;

// True when the arguments (before a "--") ask for the subcommand's help, or for the version.
bool asks_for_help(const arguments& args);
bool asks_for_version(const arguments& args);

// One option of a command: its long name ("--mode"), an optional short name ("-o") and whether
// it takes a value.
struct option_spec {
    const char* name;
    const char* short_name;
    bool takes_value;
};

// The option of every command that writes a file: its output may replace a file that holds
// another kind of data (levels, tile images), which is otherwise refused.
inline constexpr option_spec force_option = {"--force", nullptr, false};

// A command line taken apart: the operands in order and, for each option given, its value ("" for
// a flag). An option given twice keeps its last value.
struct parsed_arguments {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;

    bool has(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
};

// Parses `args` for `command`: "--name value" and "--name=value", "-o value", "--" ends the
// options, "-" is an operand: standard input, read whole into a file of its own in memory whose
// name takes the operand's place (`shown_name` gives it back as "standard input"). Reports a usage
// error and returns false on an unknown option, a missing value, a value given to a flag, or "-"
// given twice or from a terminal.
bool parse_arguments(const std::string& command, const arguments& args,
                     std::initializer_list<option_spec> options, parsed_arguments& parsed);

// Reports a usage error of `command` on standard error; returns `exit_usage`.
int usage_error(const std::string& command, const std::string& message);
// Reports on standard error as "korel-levels: MESSAGE".
void report(const std::string& message);
// Standard input read whole into a file in memory, for an option's value of "-": `path` names
// it. False after the usage error when it was taken already or is a terminal.
bool take_standard_input(const std::string& command, std::string& path);
// The name of an input for messages: "standard input" for the file that holds it, else `path`.
std::string shown_name(const std::string& path);
// The value of a mode option: 1 or 7.
bool parse_mode(const std::string& text, int32_t& mode);

// The wording of the failures every command shares.
std::string cannot_open(const std::string& path, const std::string& reason);
std::string cannot_write(const std::string& path, const std::string& reason);

// The output of a command that writes a picture or text: -o's value, else standard output when
// that is not a terminal, else "" (which `check_output` refuses).
std::string output_or_standard(const parsed_arguments& parsed);
// Checks an output name before any work is done: it must be given (`what` names it in the
// message, "LEVELS"), and "-" is standard output, which is refused when it is a terminal. Returns
// `exit_good` or, after reporting the usage error, `exit_usage`.
int check_output(const std::string& command, const std::string& output, const char* what);
// `check_output` for a PNG output, which also refuses a name with an extension other than .png.
int check_png_output(const std::string& command, const std::string& output, const char* what);
bool has_png_extension(const std::string& path);
// Writes the PNG bytes `png` to `output` as `write_output` does, once `encoded` says the encoder
// made them; reports a failure. Returns the command's exit status.
int write_png_output(const std::string& output, bool encoded, const std::vector<uint8_t>& png);
// The command line of a command that reads one operand and writes the level file LEVELS given
// with -o: `missing` is the usage message when there is not exactly one operand. Returns
// `exit_good` with `operand` and `output` filled in, or the usage error's status.
int parse_level_file_command(const std::string& command, const arguments& args, const char* missing,
                             std::string& operand, std::string& output);
// The refusal to write `what` ("levels", "tile images", "text", "a picture"), of the kind
// `written`, over `output` when that holds a level or tile file of the other kind; "" when the
// write may go ahead (a file of the same kind or of neither, standard output, --force given).
std::string other_kind_refusal(const std::string& output, data_kind written, const char* what);
// The steps the drawing and converting commands share. Each reports its problem itself: a usage
// error (returning `exit_usage`) or a problem with a file (returning false).
//
// --mode 1|7, left empty when not given.
int mode_option(const std::string& command, const parsed_arguments& parsed,
                std::optional<int32_t>& mode);
// --scale 1..16, left as it is when not given.
int scale_option(const std::string& command, const parsed_arguments& parsed, int32_t& scale);
// The whole of a small input file (a level text, a picture) of at most `bound` bytes; `what`
// names it when it is larger ("a level text").
bool read_whole_file(const std::string& path, size_t bound, const char* what,
                     std::vector<uint8_t>& content);
// A memory-image file read as the editor loads it at `address`, expecting `expected` bytes:
// what keeps the editor from loading it is reported, then `refusal`; what it loads differently
// is noted, followed by `noted` (nothing when null).
struct image_file;
bool read_as_editor_loads(const std::string& path, uint64_t address, uint64_t expected,
                          const char* refusal, const char* noted, image_file& image);
// `write_output` with its failure reported; the command's exit status.
int write_file_output(const std::string& output, const uint8_t* header, size_t header_length,
                      const uint8_t* data, size_t length);

// Writes `header` and `data` to `output` ("-" for standard output) the way the editor saves a
// file: the old file stays as it was when the write fails. It refuses, writing nothing, to
// replace a file of another kind (`other_kind_refusal`). Returns "" or the message, which names
// the system's reason beside the error code ("No such file or directory (Bad file name, error
// 64)").
std::string write_output(const std::string& output, const uint8_t* header, size_t header_length,
                         const uint8_t* data, size_t length);

}  // namespace levels
