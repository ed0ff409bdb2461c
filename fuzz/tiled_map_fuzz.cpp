// The level-map reader of korel-levels on any bytes: a map's XML (or its JSON, when it starts
// with '{' or '[' after a UTF-8 byte-order mark or none), and after a zero byte the tileset it
// names, XML or JSON (a small tileset of three keys when there is none). A map that reads without a
// problem holds only values a key names, empty cells hold 0, and the property lines give positions
// inside the level array.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "levels/tiled/tiled_files.h"

namespace {

constexpr const char* default_tileset =
    "<tileset tilewidth=\"16\" tileheight=\"16\" tilecount=\"64\" columns=\"16\">"
    "<tile id=\"0\"><properties><property name=\"key\" value=\"A\"/></properties></tile>"
    "<tile id=\"39\"><properties><property name=\"key\" value=\"40\"/>"
    "<property name=\"drawable\" type=\"bool\" value=\"false\"/></properties></tile>"
    "<tile id=\"63\"><properties><property name=\"key\" value=\".\"/></properties></tile>"
    "</tileset>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string map_text = input.substr(0, split);
    const std::string tileset_text =
        split == std::string::npos ? default_tileset : input.substr(split + 1);
    levels::tileset_tiles tiles;
    const std::string tileset_problem = levels::read_tileset(tileset_text, tiles);
    levels::level_map map;
    // The format as the import tells it from the text; JSON in UTF-16 is refused there.
    levels::map_format format = levels::map_format::xml;
    if (!levels::text_format(map_text, levels::map_format::xml, format).empty()) {
        return 0;
    }
    const std::vector<std::string> problems = levels::read_level_map(
        map_text, format, 1,
        [&](const std::string&, const levels::tileset_tiles*& found) {
            found = &tiles;
            return tileset_problem;
        },
        map);
    if (!problems.empty()) {
        return 0;
    }
    for (size_t i = 0; i < map.cells.size(); ++i) {
        FUZZ_CHECK(map.cells[i] >= 0 && map.cells[i] <= 63);
        FUZZ_CHECK(!map.cell_empty[i] || map.cells[i] == 0);
    }
    for (const std::string* text : {&map.hidden, &map.undrawable}) {
        std::vector<levels::position_value> entries;
        const std::string problem = levels::read_position_lines(
            *text, [](int32_t column, int32_t row) { return column == 0 || row == 0; }, "",
            entries);
        for (const levels::position_value& e : entries) {
            FUZZ_CHECK(e.column >= 0 && e.column <= 16 && e.row >= 0 && e.row <= 12);
            FUZZ_CHECK(e.column == 0 || e.row == 0);
        }
        FUZZ_CHECK(problem.empty() || entries.size() <= text->size());
    }
    return 0;
}
