# Writes the manual page of korel-levels from the tool's own help texts, so that the page says
# what --help says: cmake -DTOOL=path/to/korel-levels -DOUTPUT=korel-levels.1 -P man_page.cmake

# Text as the page shows it: backslashes and hyphens escaped, a line that starts with a period
# or an apostrophe kept from being read as a request.
function(roff_text text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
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

roff_text("${main}" main_text)
string(REPLACE "-" "\\-" version_text "${version}")
set(page ".TH KOREL\\-LEVELS 1 \"\" \"${version_text}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nkorel\\-levels \\- check, draw, convert, compare and repair the KOREL "
    "editor's level and tile files\n")
string(APPEND page ".SH SYNOPSIS\n.B korel\\-levels\n.I COMMAND\n[\\fIARGUMENTS\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${main_text}.fi\n.SH COMMANDS\n")
foreach(command ${commands})
    execute_process(COMMAND ${TOOL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${command} --help failed")
    endif()
    roff_text("${help}" help_text)
    roff_text("${command}" command_text)
    string(APPEND page ".SS ${command_text}\n.nf\n${help_text}.fi\n")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
