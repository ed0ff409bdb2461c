# Writes the manual page of korel-levels from the tool's own help texts, so that the page says
# what --help says: cmake -DTOOL=path/to/korel-levels -DOUTPUT=korel-levels.1 -P man_page.cmake
# Each command's help gives its usage lines to the SYNOPSIS and the rest to its part of the
# DESCRIPTION; the tool's help gives the conventions and the EXIT STATUS.

# Text as the page shows it: backslashes and hyphens escaped, a line that starts with a period
# or an apostrophe kept from being read as a request.
function(roff_text text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The paragraphs of a help text (separated by empty lines), as a list. Semicolons in the text
# would split the list, so they travel as a placeholder.
function(paragraphs text result)
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\n\n" ";" parts "${text}")
    set(${result} "${parts}" PARENT_SCOPE)
endfunction()
function(unsplit text result)
    string(REPLACE "<semicolon>" ";" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE main RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --help failed")
endif()
execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)

# The commands are the lines of the tool's help that start with two spaces and a letter.
string(REGEX MATCHALL "\n  [a-z][a-z-]+" found "${main}")
set(commands)
foreach(line ${found})
    string(STRIP "${line}" name)
    list(APPEND commands ${name})
endforeach()

# The tool's help: usage and summary, the list of commands, the conventions, the exit status.
paragraphs("${main}" main_parts)
list(GET main_parts 2 conventions)
list(GET main_parts 3 exit_status)
unsplit("${conventions}" conventions)
unsplit("${exit_status}" exit_status)
string(REGEX REPLACE "^Exit status: " "" exit_status "${exit_status}")
roff_text("${conventions}" conventions_text)
roff_text("${exit_status}" exit_status_text)

set(synopsis "")
set(described "")
foreach(command ${commands})
    execute_process(COMMAND ${TOOL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${command} --help failed")
    endif()
    # The usage: the first line and the indented lines that continue it.
    string(REGEX MATCH "^Usage: [^\n]*\n( [^\n]*\n)*" usage "${help}")
    string(LENGTH "${usage}" usage_length)
    string(SUBSTRING "${help}" ${usage_length} -1 body)
    string(REGEX REPLACE "^Usage: " "" usage "${usage}")
    string(REGEX REPLACE "\n *" " " usage "${usage}")
    string(STRIP "${usage}" usage)
    roff_text("${usage}" usage_text)
    roff_text("${body}" body_text)
    roff_text("${command}" command_text)
    string(APPEND synopsis ".PP\n${usage_text}\n")
    string(APPEND described ".SS ${command_text}\n.nf\n${body_text}.fi\n")
endforeach()

string(REPLACE "-" "\\-" version_text "${version}")
set(page ".TH KOREL\\-LEVELS 1 \"\" \"${version_text}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nkorel\\-levels \\- check, draw, convert, compare and repair the KOREL "
    "editor's level and tile files\n")
string(APPEND page ".SH SYNOPSIS\n${synopsis}")
string(APPEND page ".SH DESCRIPTION\n"
    "The level designers' tool of the KOREL level editor. It reads the editor's files as the "
    "editor loads them and draws with the editor's own level routine, without a window.\n"
    ".PP\n.nf\n${conventions_text}\n.fi\n${described}")
string(APPEND page ".SH EXIT STATUS\n${exit_status_text}")
string(APPEND page ".SH FILES\n"
    ".TP\n.I Korel.lev\nthe 60 levels (and the values the editor neither shows nor changes), "
    "26962 bytes behind a 7\\-byte memory\\-image header\n"
    ".TP\n.I Korel.c04\\fR, \\fPKorel.e16\nthe tile images of mode 1 (4 colours) and mode 7 "
    "(16 colours): 64 slots of 132 bytes\n"
    ".TP\n.I Korel.lev.unsaved\\fR, \\fP.unsaved.1\\fR, ...\nthe editor's journal of edits "
    "not yet saved, which \\fBrecover\\fR applies\n"
    ".TP\n.I NAME.bak\\fR, \\fPNAME.changed\\fR, \\fPNAME.damaged\nthe copies a save keeps: the "
    "old file before a write in place, another writer's version, a file that did not load\n")
string(APPEND page ".SH EXAMPLES\n"
    "Draw level 7 as the editor shows it, three times as large:\n.PP\n.nf\n"
    "korel\\-levels render Korel.lev Korel.e16 \\-\\-level 7 \\-\\-scale 3 \\-o level7.png\n.fi\n"
    ".PP\nEdit the levels as text and bring them back:\n.PP\n.nf\n"
    "korel\\-levels dump Korel.lev \\-o levels.txt\n"
    "korel\\-levels load levels.txt \\-o Korel.lev\n.fi\n"
    ".PP\nChange tiles in a paint program:\n.PP\n.nf\n"
    "korel\\-levels export\\-tiles Korel.e16 \\-o tiles.png\n"
    "korel\\-levels import\\-tiles tiles.png \\-o Korel.e16\n.fi\n"
    ".PP\nPaint the levels in Tiled and bring them back:\n.PP\n.nf\n"
    "korel\\-levels export\\-tiled Korel.lev Korel.e16 \\-o project\n"
    "korel\\-levels import\\-tiled project \\-o Korel.lev\n.fi\n"
    ".PP\nApply the edits an editor did not save, and check the result:\n.PP\n.nf\n"
    "korel\\-levels recover Korel.lev \\-o Korel.lev\n"
    "korel\\-levels check Korel.lev Korel.e16\n.fi\n")
string(APPEND page ".SH SEE ALSO\n"
    ".BR tiled (1),\n.BR gimp (1),\n.BR convert (1),\n.BR groff_man (7)\n.PP\n"
    "The level text form: \\fIdocs/level\\-text\\-format.md\\fR in the editor's sources.\n")
file(WRITE "${OUTPUT}" "${page}")
