# The browser build (scripts/web, into build-web/): threads behind the page's thread, the
# program's own thread proxied off it, the editor's folder in IndexedDB, 64 MB of memory at
# most, and the page beside the program. The compiler's HTML output is not used: the page is
# our own.
target_link_options(korel-editor PRIVATE -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1
    -sPTHREAD_POOL_SIZE=6 -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1MB
    -sENVIRONMENT=web,worker -lidbfs.js -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString','addRunDependency','removeRunDependency','callMain']")
set_target_properties(korel-editor PROPERTIES SUFFIX ".js")
# The page's files beside the program, copied at every build.
set(KOREL_WEB_PAGE index.html korel-page.js korel-page.css)
list(TRANSFORM KOREL_WEB_PAGE PREPEND ${CMAKE_SOURCE_DIR}/runtime/web/page/)
add_custom_target(korel_web_page ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KOREL_WEB_PAGE} ${CMAKE_BINARY_DIR})

# The browser tests' own programs (scripts/web --for-tests): each tests/web/programs/*.cpp on the
# same backend, with a page of its own that loads it in place of the editor.
option(KOREL_WEB_TEST_PROGRAMS "build the browser tests' programs" OFF)
if(KOREL_WEB_TEST_PROGRAMS)
    get_target_property(KOREL_WEB_LINK_OPTIONS korel-editor LINK_OPTIONS)
    file(READ ${CMAKE_SOURCE_DIR}/runtime/web/page/index.html KOREL_WEB_INDEX)
    file(GLOB KOREL_WEB_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/programs/*.cpp)
    foreach(source ${KOREL_WEB_TEST_SOURCES})
        get_filename_component(name ${source} NAME_WE)
        string(REPLACE "_" "-" name ${name})
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE korel_web)
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_options(${name} PRIVATE ${KOREL_WEB_LINK_OPTIONS})
        set_target_properties(${name} PROPERTIES SUFFIX ".js"
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
        string(REPLACE "<body data-state=\"loading\">"
            "<body data-state=\"loading\" data-program=\"${name}.js\">" page "${KOREL_WEB_INDEX}")
        file(WRITE ${CMAKE_BINARY_DIR}/${name}.html "${page}")
    endforeach()
endif()

# The page offers to recover a journal an earlier run left before the editor starts: the level
# tool's `recover` and what it reads and writes with, built into the editor's program.
target_sources(korel-editor PRIVATE ${CMAKE_SOURCE_DIR}/levels/page_recover.cpp
    ${CMAKE_SOURCE_DIR}/levels/recover.cpp ${CMAKE_SOURCE_DIR}/levels/journal_file.cpp
    ${CMAKE_SOURCE_DIR}/levels/level_file.cpp ${CMAKE_SOURCE_DIR}/levels/commands_shared.cpp)
target_include_directories(korel-editor PRIVATE ${CMAKE_SOURCE_DIR})
