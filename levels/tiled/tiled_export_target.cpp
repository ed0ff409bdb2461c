// The folder export-tiled writes to, checked before anything is written: what it holds, and the
// maps in it that hold work saved in Tiled and not yet imported, kept when they are replaced.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "levels/commands.h"
#include "levels/tiled/tiled_export.h"

namespace levels {

namespace {

// The maps of an existing project that hold work saved in Tiled and not yet imported: cells
// that differ from the level file, in a map that is no longer as the export wrote it.
std::vector<edited_map> find_edited_maps(const std::string& directory, const level_array& values) {
    std::vector<edited_map> edited;
    project_tilesets tilesets(directory);
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string name = tiled_map_name(level), path = directory + "/" + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        level_array in_map = {};
        std::string exported;
        const std::vector<std::string> problems =
            read_map_level(path, level, tilesets.loader(), in_map, exported);
        int32_t differ = 0;
        for (int32_t row = 0; row < row_count; ++row) {
            for (int32_t column = 0; column < column_count; ++column) {
                const int32_t i = value_index(level, column, row);
                differ += in_map[i] != values[i] ? 1 : 0;
            }
        }
        std::string cells;
        if (!problems.empty()) {
            cells = "cannot be read (" + problems[0] + ")";
        } else if (differ > 0 && exported != level_fingerprint(in_map, level)) {
            cells = std::to_string(differ) + (differ == 1 ? " cell differs" : " cells differ");
        } else {
            continue;
        }
        edited.push_back({name, "", cells});
        read_small_file(path, edited.back().text);
    }
    return edited;
}

}  // namespace

// Whether the project may be written to `output`: a new folder, an empty one, or a project
// whose files may be replaced (with --force, and without unimported work unless told).
bool check_target(const export_request& request, const level_array& values,
                  const std::vector<project_file>& files, std::vector<edited_map>& edited) {
    const std::string& output = request.output;
    struct stat st = {};
    if (::stat(output.c_str(), &st) != 0) {
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        report(output + " is not a directory");
        return false;
    }
    std::string first;
    int32_t ours = 0, others = 0;
    if (DIR* dir = ::opendir(output.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name.rfind(".korel-save-", 0) == 0) {
                continue;
            }
            const bool project_file_name =
                level_of_map_name(name) != 0 ||
                std::any_of(files.begin(), files.end(),
                            [&](const project_file& f) { return f.name == name; });
            ours += project_file_name ? 1 : 0;
            others += project_file_name ? 0 : 1;
        }
        ::closedir(dir);
    }
    for (const project_file& f : files) {
        if (first.empty() && ::lstat((output + "/" + f.name).c_str(), &st) == 0) {
            first = f.name;
        }
    }
    if (ours == 0 && others > 0 && !request.allow_other_files) {
        report(output +
               " holds other files and no exported project; nothing written (give -o a new "
               "or empty folder, or --allow-other-files to write the project's " +
               std::to_string(files.size()) + " files among them)");
        return false;
    }
    edited = find_edited_maps(output, values);
    if (!edited.empty() && !request.replace_edited) {
        for (const edited_map& m : edited) {
            report(output + "/" + m.name + ": " + m.cells + " from " + request.levels_path +
                   ": work saved in Tiled and not yet imported");
        }
        report("nothing written: import the maps first ('korel-levels import-tiled " + output +
               " -o " + request.levels_path +
               "'), or give --force --replace-edited-maps to replace them (they are kept beside " +
               output + ")");
        return false;
    }
    if (ours > 0 && !request.force) {
        report(
            output + " already holds " + first +
            (ours > 1 ? " and " + std::to_string(ours - 1) + " more of the project's files" : "") +
            "; nothing written (give --force to replace them)");
        return false;
    }
    return true;
}

// The edited maps about to be replaced, kept in a new folder DIR.replaced-maps (.1, .2, ...).
bool keep_edited_maps(const std::string& output, const std::vector<edited_map>& edited) {
    if (edited.empty()) {
        return true;
    }
    std::string base = output;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    base += ".replaced-maps";
    std::string folder = base;
    for (int32_t n = 1; ::mkdir(folder.c_str(), 0777) != 0; ++n) {
        if (errno != EEXIST || n > 999) {
            report(cannot_write(folder, std::strerror(errno)) +
                   "; nothing written (the edited maps could not be kept)");
            return false;
        }
        folder = base + "." + std::to_string(n);
    }
    std::string names;
    for (const edited_map& m : edited) {
        const std::string path = folder + "/" + m.name;
        FILE* out = std::fopen(path.c_str(), "wbx");
        const bool written =
            out != nullptr && std::fwrite(m.text.data(), 1, m.text.size(), out) == m.text.size();
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            report(cannot_write(path, std::strerror(errno)) +
                   "; nothing written (the edited maps could not be kept)");
            return false;
        }
        names += (names.empty() ? "" : ", ") + m.name;
    }
    report("kept the replaced maps " + names + " in " + folder);
    return true;
}

// Maps saved under another format stay; import-tiled would refuse two maps for a level.
void report_other_maps(const std::string& output) {
    struct stat st = {};
    for (int32_t level = 1; level <= 60; ++level) {
        const std::string base = output + "/" + tiled_map_name(level);
        for (const char* other : {".tmj", ".json"}) {
            const std::string path = base.substr(0, base.size() - 4) + other;
            if (::lstat(path.c_str(), &st) == 0) {
                report("note: " + path +
                       " is still there; import-tiled refuses two maps for level " +
                       std::to_string(level) + " (remove it)");
            }
        }
    }
}

}  // namespace levels
