// import-tiled on the sample project, and on a hostile one whose every map names a tileset of
// almost the largest size the import reads 16 times: beside the work no import can skip, reading
// each of the project's files once (and parsing that tileset once) and saving the level file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "levels/commands.h"
#include "levels/level_file.h"
#include "levels/tiled/tiled_files.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Exports the sample levels as `name` in the current directory (once per run).
bool export_project(const std::string& name, bool hostile) {
    if (fs::exists(name)) {
        return true;
    }
    const std::string command =
        "'" KOREL_LEVELS_PATH "' export-tiled Korel.lev Korel.e16 -o '" + name + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    if (!hostile) {
        return true;
    }
    // Tiles without a key fill the tileset to almost the size limit; each map names it 16 times.
    const fs::path tileset = fs::path(name) / levels::tiled_tileset_name;
    std::string text = read_all(tileset), padding;
    for (int32_t id = 1000; text.size() + padding.size() < levels::tiled_file_limit - 400; ++id) {
        padding += "<tile id=\"" + std::to_string(id) +
                   "\"><properties><property name=\"note\" value=\"" + std::string(160, 'x') +
                   "\"/></properties></tile>\n";
    }
    write_all(tileset, text.insert(text.rfind("</tileset>"), padding));
    std::string references;
    for (int32_t i = 1; i < 16; ++i) {
        references += "<tileset firstgid=\"" + std::to_string(1 + 100000 * i) +
                      "\" source=\"korel-tiles.tsx\"/>";
    }
    for (int32_t level = 1; level <= 60; ++level) {
        const fs::path map = fs::path(name) / levels::tiled_map_name(level);
        std::string m = read_all(map);
        write_all(map, m.insert(m.find("<layer "), references));
    }
    return true;
}

void import_case(benchmark::State& state, const std::string& name, bool hostile) {
    bench_runtime();
    bench_enter_sample_directory();
    if (!export_project(name, hostile)) {
        state.SkipWithError("export-tiled failed");
        return;
    }
    std::vector<std::string> files = {levels::tiled_tileset_name};
    for (int32_t level = 1; level <= 60; ++level) {
        files.push_back(levels::tiled_map_name(level));
    }
    const std::vector<uint8_t> data(levels::level_data_bytes);
    const double base = baseline_ns(
        [&] {
            std::string text;
            for (const std::string& f : files) {
                benchmark::DoNotOptimize(levels::read_small_file(name + "/" + f, text));
            }
            if (hostile) {
                levels::tileset_tiles tiles;
                benchmark::DoNotOptimize(levels::read_tileset(text, tiles));
            }
            benchmark::DoNotOptimize(
                levels::write_output("baseline.lev", levels::editor_level_header.data(),
                                     levels::header_bytes, data.data(), data.size()));
        },
        std::chrono::milliseconds(200));
    int status = 0;
    measure(
        state,
        [&] {
            status = levels::command_import_tiled({name, "-o", "imported.lev", "--quiet"});
        },
        base);
    if (status != levels::exit_good) {
        state.SkipWithError("import-tiled failed");
    }
}

void BM_import_tiled_sample_project(benchmark::State& state) {
    import_case(state, "tiled-sample", false);
}

void BM_import_tiled_each_map_naming_a_1MB_tileset_16_times(benchmark::State& state) {
    import_case(state, "tiled-hostile", true);
}

}  // namespace

BENCHMARK(BM_import_tiled_sample_project)->Iterations(20);
BENCHMARK(BM_import_tiled_each_map_naming_a_1MB_tileset_16_times)->Iterations(20);
