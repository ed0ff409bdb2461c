// The file-number and handle tables, CLOSE, and closing every file at the end of a run.
#include <algorithm>
#include <memory>

#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/memory/files.h"
#include "runtime/memory/memory.h"

files_state files;

namespace {

bool valid_handle(int32_t handle) {
    return handle >= 0 && static_cast<size_t>(handle) < files.gfs_file.size();
}

}  // namespace

void files_init() {
    // A previous run may have left disk files open; their descriptors would leak with the tables.
    for (gfs_file_struct& f : files.gfs_file) {
        if (f.open != 0 && f.scrn == 0 && f.fd >= 0) {
            ::close(f.fd);
        }
    }
    std::destroy_at(&files);
    std::construct_at(&files);
}

int32_t gfs_new() {
    int32_t handle = 0;
    if (!files.gfs_freed.empty()) {
        handle = files.gfs_freed.back();
        files.gfs_freed.pop_back();
        files.gfs_file[static_cast<size_t>(handle)] = gfs_file_struct{};
    } else {
        handle = static_cast<int32_t>(files.gfs_file.size());
        files.gfs_file.emplace_back();
    }
    gfs_file_struct& f = files.gfs_file[static_cast<size_t>(handle)];
    f.id = files.gfs_next_id++;
    f.open = 1;
    return handle;
}

void gfs_fileno_use(int32_t file_number, int32_t handle) {
    if (file_number < 1 || !valid_handle(handle)) {
        return;
    }
    if (static_cast<size_t>(file_number) >= files.gfs_fileno.size()) {
        files.gfs_fileno.resize(static_cast<size_t>(file_number) + 1, -1);
    }
    files.gfs_fileno[static_cast<size_t>(file_number)] = handle;
    files.gfs_file[static_cast<size_t>(handle)].fileno = file_number;
}

void special_handle_close(int32_t handle) {
    // The network facility that owns these handles keeps no other state in this runtime.
    std::erase(files.special_handles, handle);
}

void gfs_close(int32_t handle) {
    if (!valid_handle(handle)) {
        return;
    }
    gfs_file_struct& f = files.gfs_file[static_cast<size_t>(handle)];
    if (f.open == 0 && f.scrn == 0) {
        return;
    }
    // A closed screen record can be closed again; its index is on the free stack already, and a
    // second entry there would hand one record to two files.
    const bool was_open = f.open != 0;
    f.open = 0;
    if (f.fileno > 0 && static_cast<size_t>(f.fileno) < files.gfs_fileno.size()) {
        files.gfs_fileno[static_cast<size_t>(f.fileno)] = -1;
    }
    f.fileno = 0;
    if (was_open) {
        files.gfs_freed.push_back(handle);
    }
    if (f.scrn == 0) {
        std::vector<uint8_t>().swap(f.buffer);
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
        }
    }
}

void gfs_close_all_files() {
    for (size_t n = 1; n < files.gfs_fileno.size(); ++n) {
        if (files.gfs_fileno[n] != -1) {
            gfs_close(files.gfs_fileno[n]);
        }
    }
}

void sub_close(int32_t file_number, int32_t passed) {
    if (error_pending()) {
        return;
    }
    if (passed == 0) {
        // The watch connection outlives CLOSE: it belongs to the debugger, not to the program.
        std::vector<int32_t> special = files.special_handles;
        for (int32_t h : special) {
            if (files.vwatch >= 1 && h == files.vwatch) {
                continue;
            }
            special_handle_close(h);
        }
        gfs_close_all_files();
        return;
    }
    if (file_number < 0) {
        if (file_number != INT32_MIN) {
            special_handle_close(-file_number);
        }
        return;
    }
    if (file_number > 0 && static_cast<size_t>(file_number) < files.gfs_fileno.size() &&
        files.gfs_fileno[static_cast<size_t>(file_number)] != -1) {
        gfs_close(files.gfs_fileno[static_cast<size_t>(file_number)]);
    }
}
