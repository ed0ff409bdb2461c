// The subcommands of korel-levels and what they share: their help texts and the exit codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levels {

using arguments = std::vector<std::string>;

// Exit codes: every file good (or equal), a problem found (or a difference), a usage error.
inline constexpr int exit_good = 0;
inline constexpr int exit_problem = 1;
inline constexpr int exit_usage = 2;

int command_check(const arguments& args);
int command_render(const arguments& args);
int command_dump(const arguments& args);
int command_load(const arguments& args);
int command_diff(const arguments& args);
int command_export_tiled(const arguments& args);
int command_import_tiled(const arguments& args);

extern const char* const check_help;
extern const char* const render_help;
extern const char* const dump_help;
extern const char* const load_help;
extern const char* const diff_help;
extern const char* const export_tiled_help;
extern const char* const import_tiled_help;

// True when the arguments ask for the subcommand's help.
bool asks_for_help(const arguments& args);
// Reports a usage error of `command` on standard error; returns `exit_usage`.
int usage_error(const std::string& command, const std::string& message);
// Reports a problem on standard error as "korel-levels: MESSAGE".
void report(const std::string& message);
// The value of a mode option: 1 or 7.
bool parse_mode(const std::string& text, int32_t& mode);

}  // namespace levels
