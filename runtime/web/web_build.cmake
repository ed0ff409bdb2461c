# The browser build (scripts/web, into build-web/): threads behind the page's thread, the
# program's own thread proxied off it, the editor's folder in IndexedDB, 64 MB of memory at
# most, and the page beside the program. The compiler's HTML output is not used: the page is
# our own.
target_link_options(korel-editor PRIVATE -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1
    -sPTHREAD_POOL_SIZE=6 -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1MB
    -sENVIRONMENT=web,worker -lidbfs.js -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString','addRunDependency','removeRunDependency']")
set_target_properties(korel-editor PROPERTIES SUFFIX ".js")
set(KOREL_WEB_PAGE index.html korel-page.js korel-page.css)
foreach(file ${KOREL_WEB_PAGE})
    add_custom_command(TARGET korel-editor POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${CMAKE_SOURCE_DIR}/runtime/web/page/${file} ${CMAKE_BINARY_DIR}/${file})
endforeach()
