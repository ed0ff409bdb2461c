// What the subcommands share: help and version detection, the option parser, usage errors and
// problem reports, the outputs written as the editor saves (never over a file of another kind),
// and the steps the drawing and converting commands share.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/journal.h"
#include "levels/commands.h"
#include "levels/level_file.h"
#include "runtime/frame/frame.h"
#include "runtime/memory/memory.h"

namespace levels {

namespace {

bool asks_for(const arguments& args, const char* name, const char* short_name) {
    for (const std::string& a : args) {
        // Words after "--" are plain operands, so a file that is really named "--help" can still
        // be given there without setting off the help.
        if (a == "--") {
            return false;
        }
        if (a == name || (short_name != nullptr && a == short_name)) {
            return true;
        }
    }
    return false;
}

// The file in memory that holds standard input once a command has read it, by its name.
std::string standard_input_path;

// Standard input read whole into a file in memory, so that every reader (the runtime's BLOAD
// among them) opens it by name as a regular file. Returns its name, or "" with `error` set.
std::string standard_input_as_file(std::string& error) {
    // Asked before the first read, because a read from a terminal would sit waiting for someone to
    // type.
    if (::isatty(STDIN_FILENO)) {
        error = "standard input is a terminal: give a file, or redirect it from one";
        return "";
    }
    // Bigger than any file a command reads to its end (a level text, a sheet, a whole memory image
    // and its header), so nothing a command looks at is cut off.
    constexpr size_t bound = 32 * 1024 * 1024;
    bytes content;
    // `error` carries the bare reason out of the read; the prefix is put in front of it here so
    // that the caller can print the text as it is.
    if (!read_up_to(STDIN_FILENO, bound, content, error)) {
        error = "standard input: cannot read: " + error;
        return "";
    }
    // A memory file has no name in any directory, so nothing needs removing afterwards: it goes
    // away with its last descriptor, at the latest when the process ends.
    const int fd = ::memfd_create("korel-levels-stdin", MFD_CLOEXEC);
    size_t done = 0;
    // A write may take fewer bytes than it is offered, so each round goes on from `done`. A failed
    // memfd_create leaves `fd` at -1, which skips the loop.
    while (fd >= 0 && done < content.size()) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w <= 0) {
            break;
        }
        done += static_cast<size_t>(w);
    }
    // One test covers both failures, no descriptor and a loop left early. Empty standard input is
    // neither: `done` and the size are both 0, and the result is an empty file.
    if (fd < 0 || done < content.size()) {
        error = std::string("standard input: cannot keep it: ") + std::strerror(errno);
        return "";
    }
    // The descriptor stays open for the rest of the run; the name opens it afresh.
    return "/proc/self/fd/" + std::to_string(fd);
}

// Set by a command's --force: its output may replace a file that holds another kind of data.
bool output_forced = false;

// What an output of the kind `written` holds, for the refusal to replace a file of another kind:
// "levels", "tile images", "a picture" (a PNG) or "text".
const char* what_is_written(data_kind written, const uint8_t* data, size_t length) {
    static constexpr uint8_t png_signature[4] = {0x89, 'P', 'N', 'G'};
    // The header's kind decides first, and the bytes are looked at only when it is neither levels
    // nor tiles. The length test comes before the comparison, so data shorter than four bytes, or
    // null with length 0, is not read and counts as text.
    return written == data_kind::levels                                        ? "levels"
           : written == data_kind::tiles                                       ? "tile images"
           : length >= 4 && std::equal(png_signature, png_signature + 4, data) ? "a picture"
                                                                               : "text";
}

// Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole path is returned.
// For "maps/a" the slash is at 4 and the result starts at 5, "a". A path that ends in a slash
// gives "".
std::string file_name_of_output(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// `text` with standard input's file in memory named as what it stands for.
std::string naming_standard_input(const std::string& text) {
    // Applied to whole messages just before they are printed, so the code that words them need not
    // know that an operand is really the memory file: "/proc/self/fd/3: cannot open" comes out as
    // "standard input: cannot open".
    std::string named = text;
    // The test for an empty name matters: an empty search text matches at every position, and the
    // loop would insert words without end. `at` stays at the start of the replaced text, which
    // does not contain the path, so the next search moves on.
    for (size_t at = 0; !standard_input_path.empty() &&
                        (at = named.find(standard_input_path, at)) != std::string::npos;) {
        named.replace(at, standard_input_path.size(), "standard input");
    }
    return named;
}

// The name an editor's F3 would keep the version at `output` under: the first of NAME.changed,
// NAME.changed.1, ... beside the file its name leads to that is not there.
std::string next_changed_name(const std::string& output) {
    // The search for a free name runs beside the file the output leads to, not beside the link.
    // With no target reported, the output's own path serves.
    const std::string target = save_target_path(output.c_str());
    const std::string& path = target.empty() ? output : target;
    const std::string name = file_name_of_output(output);
    // Beside the file itself the name is the one the user gave; beside a link's target, its path.
    const bool beside = target.empty() || file_name_of_output(target) == name;
    for (int32_t n = 0;; ++n) {
        const std::string suffix = ".changed" + (n == 0 ? "" : "." + std::to_string(n));
        struct stat st = {};
        // lstat looks at the name itself, so a link that leads nowhere still counts as taken. The
        // count ends at 9999, whose name is returned whether or not it is there, so the loop
        // cannot run on.
        if (::lstat((path + suffix).c_str(), &st) != 0 || n == 9999) {
            return (beside ? name : path) + suffix;
        }
    }
}

}  // namespace

std::string shown_name(const std::string& path) {
    // While standard input has not been read the stored name is empty; without the first test an
    // empty path would equal it and be shown as standard input.
    return !standard_input_path.empty() && path == standard_input_path ? "standard input" : path;
}

bool asks_for_help(const arguments& args) {
    return asks_for(args, "--help", "-h");
}

bool asks_for_version(const arguments& args) {
    return asks_for(args, "--version", nullptr);
}

bool parsed_arguments::has(const std::string& name) const {
    return value(name).has_value();
}

// The loop runs to the end on purpose, so a later entry replaces an earlier one. Entries are
// stored under the long name, so asking for "--output" also finds "-o". An empty optional means
// not given, while "" is a flag or an empty value.
std::optional<std::string> parsed_arguments::value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : options) {
        if (n == name) {
            found = v;
        }
    }
    return found;
}

// Standard input can be read only once, so the stored name doubles as the mark that it was taken,
// whether by an operand or by an option's value. A failed attempt leaves it empty and `path`
// untouched.
bool take_standard_input(const std::string& command, std::string& path) {
    if (!standard_input_path.empty()) {
        usage_error(command, "'-' (standard input) given twice");
        return false;
    }
    std::string error;
    standard_input_path = standard_input_as_file(error);
    if (standard_input_path.empty()) {
        usage_error(command, error);
        return false;
    }
    path = standard_input_path;
    return true;
}

// One pass over the words, adding to `parsed` as it goes. After a false return `parsed` may be
// partly filled and the error is already printed, so a caller just returns its usage status.
bool parse_arguments(const std::string& command, const arguments& args,
                     std::initializer_list<option_spec> options, parsed_arguments& parsed) {
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Comes before the operand test below, which would otherwise keep "-" as an ordinary name
        // because it is shorter than two characters. After "--" that is what happens: "-" is kept
        // as it stands.
        if (a == "-" && !options_done) {
            std::string path;
            if (!take_standard_input(command, path)) {
                return false;
            }
            parsed.operands.push_back(path);
            continue;
        }
        if (options_done || a.size() < 2 || a[0] != '-') {
            parsed.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        // Only long options are split at "=", and at the first one: "--mode=7" has it at 6, giving
        // the name "--mode" and the value "7", and "--output=a=b" gives "a=b". "-o=x" stays whole
        // and is reported as unknown.
        const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        const option_spec* known = nullptr;
        for (const option_spec& o : options) {
            // Names must match in full; a shortened "--out" is not taken for "--output".
            if (name == o.name || (o.short_name != nullptr && name == o.short_name)) {
                known = &o;
            }
        }
        if (known == nullptr) {
            usage_error(command, "unknown option '" + name + "'");
            return false;
        }
        // Kept outside `parsed` because the check in `other_kind_refusal` is reached through
        // `write_output`, which is not handed the parsed options. Once set it stays set for the
        // run. A command must list `force_option`, or "--force" has already been refused as
        // unknown above.
        output_forced = output_forced || std::string(known->name) == "--force";
        if (!known->takes_value) {
            if (equals != std::string::npos) {
                usage_error(command, std::string(known->name) + " takes no value");
                return false;
            }
            parsed.options.emplace_back(known->name, "");
        } else if (equals != std::string::npos) {
            // "--output=" stores an empty value and is not an error here; `check_output` later
            // treats it like an output that was not given.
            parsed.options.emplace_back(known->name, a.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, even if it starts with a dash, and
            // the increment keeps it from being parsed again. A value of "-" is stored as is; a
            // command that reads from it calls `take_standard_input` itself.
            parsed.options.emplace_back(known->name, args[++i]);
        } else {
            usage_error(command, name + " takes a value");
            return false;
        }
    }
    return true;
}

// Returning the status lets a command report and leave in one statement; functions that return
// bool ignore it.
int usage_error(const std::string& command, const std::string& message) {
    std::cerr << "korel-levels: " << command << ": " << naming_standard_input(message) << "\n"
              << "korel-levels: try 'korel-levels " << command << " --help' for more information\n";
    return exit_usage;
}

void report(const std::string& message) {
    std::cerr << "korel-levels: " << naming_standard_input(message) << "\n";
}

// The text must be exactly one of the two digits, so "07" or "7 " is refused and `mode` keeps its
// value. Subtracting '0' turns the character into its number.
bool parse_mode(const std::string& text, int32_t& mode) {
    if (text == "1" || text == "7") {
        mode = text[0] - '0';
        return true;
    }
    return false;
}

std::string cannot_open(const std::string& path, const std::string& reason) {
    return shown_name(path) + ": cannot open: " + reason;
}

std::string cannot_write(const std::string& path, const std::string& reason) {
    return path + ": cannot write: " + reason;
}

bool has_png_extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory, as in "v1.png/shot", so the
    // file itself has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        // Only A to Z are folded, by hand, so the outcome does not depend on the locale:
        // "SHOT.PNG" passes.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == "png";
}

int check_png_output(const std::string& command, const std::string& output, const char* what) {
    if (const int status = check_output(command, output, what); status != exit_good) {
        return status;
    }
    const size_t dot = output.rfind('.');
    // Names without a real extension pass: "shot", "shot." and names that only begin with a dot,
    // such as "dir/.hidden". "shot.bmp" has one and is refused. `dot > 0` must stand before the
    // look at the character in front of the dot.
    const bool has_extension =
        output != "-" && dot != std::string::npos && dot + 1 < output.size() &&
        output.find('/', dot) == std::string::npos && dot > 0 && output[dot - 1] != '/';
    if (has_extension && !has_png_extension(output)) {
        return usage_error(command, "'" + output +
                                        "' is not named .png: this command writes a PNG "
                                        "picture, whatever the name says");
    }
    return exit_good;
}

std::string output_or_standard(const parsed_arguments& parsed) {
    // An -o that was given wins, even "-" or an empty value; the terminal test only picks the
    // default.
    return parsed.value("--output").value_or(::isatty(STDOUT_FILENO) ? "" : "-");
}

int check_output(const std::string& command, const std::string& output, const char* what) {
    if (output.empty()) {
        return usage_error(command, std::string("no output file given (-o ") + what + ")");
    }
    if (output == "-" && ::isatty(STDOUT_FILENO)) {
        return usage_error(command,
                           "standard output is a terminal: give -o FILE, or redirect it to a file");
    }
    return exit_good;
}

int parse_level_file_command(const std::string& command, const arguments& args, const char* missing,
                             std::string& operand, std::string& output) {
    parsed_arguments parsed;
    if (!parse_arguments(command, args, {{"--output", "-o", true}, force_option}, parsed)) {
        return exit_usage;
    }
    // Checked before the output, so a command line with both mistakes reports the operand.
    // `operand` is filled in only on success, while `output` may already be set when its check
    // fails.
    if (parsed.operands.size() != 1) {
        return usage_error(command, missing);
    }
    output = parsed.value("--output").value_or("");
    if (const int status = check_output(command, output, "LEVELS"); status != exit_good) {
        return status;
    }
    operand = parsed.operands[0];
    return exit_good;
}

std::string write_output(const std::string& output, const uint8_t* header, size_t header_length,
                         const uint8_t* data, size_t length) {
    if (output == "-") {
        // Header and data go out in turn through the same loop. A part of length 0 is skipped
        // without touching its pointer, so a null header is fine. Bytes already sent cannot be
        // taken back if a later write fails.
        for (const auto& [from, n] : {std::pair{header, header_length}, std::pair{data, length}}) {
            size_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(STDOUT_FILENO, from + done, n - done);
                // A signal that interrupts the write before any byte went out is no failure; the
                // same bytes are offered again.
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    // A write that returns 0 sets no errno, so it is reported as an input/output
                    // error instead of with whatever reason was left from before.
                    return cannot_write("standard output", std::strerror(w < 0 ? errno : EIO));
                }
                done += static_cast<size_t>(w);
            }
        }
        return "";
    }
    const data_kind written = kind_of_header(header, header_length);
    // Decided before the save is started, so a refusal leaves the existing file untouched.
    if (const std::string refused =
            other_kind_refusal(output, written, what_is_written(written, data, length));
        !refused.empty()) {
        return refused;
    }
    // An editor that has the file open writes over it at its next F3, keeping this version.
    const bool held = level_file_held_by_editor(output);
    // Successful calls need not reset errno, so a value left by the checks above could be mistaken
    // for the reason the save failed.
    errno = 0;
    const int32_t code = save_file_bytes(output.c_str(), header, header_length, data, length);
    // The save leaves the system's reason of its failure behind, except where it refuses a
    // directory without asking the system.
    struct stat st = {};
    // The reason is read before another call can change errno. The stat runs only when the save
    // failed and left errno at 0, to tell a directory from a failure with no system reason, which
    // stays 0.
    const int reason = errno != 0 || code == 0                                   ? errno
                       : ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR
                                                                                 : 0;
    if (code != 0) {
        const std::string code_text =
            std::string(name_of(code)) + ", error " + std::to_string(code);
        // With a system reason the program's own name and code go in brackets after it; without
        // one the name leads, as in "Bad file name (error 64)".
        return cannot_write(
            output, reason != 0
                        ? std::string(std::strerror(reason)) + " (" + code_text + ")"
                        : std::string(name_of(code)) + " (error " + std::to_string(code) + ")");
    }
    // Said only after a successful save, though `held` was asked before it, about the file as it
    // was then. This is a note on standard error; the result is still "".
    if (held) {
        report(output + ": the editor has this file open; its next F3 adds its own edits to your " +
               "version (a cell it changed too keeps the editor's value, and your version is " +
               "then kept as " + next_changed_name(output) + ")");
    }
    return "";
}

int write_png_output(const std::string& output, bool encoded, const std::vector<uint8_t>& png) {
    if (!encoded) {
        report("the PNG encoder failed; nothing written");
        return exit_problem;
    }
    // A PNG has no separate header here, so all its bytes are passed as data, and the kind check
    // is given an empty header.
    if (const std::string failure = write_output(output, nullptr, 0, png.data(), png.size());
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

// ---- The steps the drawing and converting commands share ----

int mode_option(const std::string& command, const parsed_arguments& parsed,
                std::optional<int32_t>& mode) {
    if (const auto m = parsed.value("--mode")) {
        // Parsed into a local first, so a refused value leaves the caller's `mode` as it was.
        int32_t value = 0;
        if (!parse_mode(*m, value)) {
            return usage_error(command, "--mode takes 1 or 7");
        }
        mode = value;
    }
    return exit_good;
}

int scale_option(const std::string& command, const parsed_arguments& parsed, int32_t& scale) {
    if (const auto k = parsed.value("--scale")) {
        const auto n = parse_number(*k, 1, 16);
        if (!n) {
            return usage_error(command, "--scale takes a whole number 1..16");
        }
        scale = *n;
    }
    return exit_good;
}

bool read_whole_file(const std::string& path, size_t bound, const char* what, bytes& content) {
    const std::string name = shown_name(path);
    std::string error;
    const int fd = open_regular_file(path, error);
    if (fd < 0) {
        report(cannot_open(name, error));
        return false;
    }
    // One byte more than allowed is asked for: a file of exactly `bound` bytes passes, and a
    // larger one shows itself by the extra byte without being read whole.
    const bool read = read_up_to(fd, bound + 1, content, error);
    ::close(fd);
    // The descriptor is closed before either result is looked at, so no return below leaves it
    // open.
    if (!read) {
        report(name + ": cannot read: " + error);
        return false;
    }
    if (content.size() > bound) {
        // The shift turns bytes into whole MiB, 4194304 into 4. It rounds down, so a bound should
        // be a multiple of 1 MiB for the message to be exact.
        report(name + ": too large for " + what + " (more than " + std::to_string(bound >> 20) +
               " MiB)");
        return false;
    }
    return true;
}

bool read_as_editor_loads(const std::string& path, uint64_t address, uint64_t expected,
                          const char* refusal, const char* noted, image_file& image) {
    const std::string name = shown_name(path);
    image = read_image_file(path);
    if (!image.open_error.empty()) {
        report(cannot_open(name, image.open_error));
        return false;
    }
    // Findings are handled in the order they come, so notes may be printed before one that stops
    // the load. The first that stops ends the loop, and `image` is then filled in although the
    // result is false.
    for (const finding& found : image_findings(image, address, expected)) {
        if (found.kind == finding_kind::stops) {
            report(name + ": " + found.text);
            report(refusal);
            return false;
        }
        // Findings of any other kind pass in silence, and a null `noted` silences these too.
        if (found.kind == finding_kind::changes && noted != nullptr) {
            report("note: " + name + ": " + found.text + "; " + noted);
        }
    }
    return true;
}

int write_file_output(const std::string& output, const uint8_t* header, size_t header_length,
                      const uint8_t* data, size_t length) {
    if (const std::string failure = write_output(output, header, header_length, data, length);
        !failure.empty()) {
        report(failure);
        return exit_problem;
    }
    return exit_good;
}

// ---- An output never replaces a file of another kind ----

std::string other_kind_refusal(const std::string& output, data_kind written, const char* what) {
    // Both cases are settled before the file is looked at.
    if (output_forced || output == "-") {
        return "";
    }
    const data_kind held = kind_of_file(output);
    // `other` covers files that are neither levels nor tiles, so those may be replaced by
    // anything. The same kind may replace itself.
    if (held == data_kind::other || held == written) {
        return "";
    }
    // What the name suggests only shapes the hint; the refusal has already been decided from the
    // file's contents. The level extension is tried first.
    const data_kind named = has_level_extension(output)   ? data_kind::levels
                            : mode_of_sprite_name(output) ? data_kind::tiles
                                                          : data_kind::other;
    // Three cases: the name agrees with the contents, the name points to the other kind, or the
    // name says nothing and no hint is added. The second helps a user who trusted a misleading
    // name.
    const std::string hint =
        named == held ? " (as its name says)"
        : named != data_kind::other
            ? std::string(" (though its name is that of ") + data_kind_name(named, "") + ")"
            : "";
    return output + ": cannot write " + what + " over it: it holds " + data_kind_name(held, "") +
           hint + "; nothing written (name another file, or give --force to replace it)";
}

}  // namespace levels
