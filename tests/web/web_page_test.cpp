// The editor in a real browser (headless chromium), against the native editor on the headless
// frame: the same frames for the same keys, the same level file after a session, files that
// last across a reload and a closed tab, upload and download byte for byte, the keeps, the
// browser's keys, the page's full-screen mode and the end of the run.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/wake_signal.h"
#include "tests/editor/editor_session.h"
#include "tests/web/page_driver.h"

namespace {

using namespace editor_test;
namespace fs = std::filesystem;

// A frame as red, green, blue bytes, with its size.
struct rgb_frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// A whole frame of the native page as it is now: the converter is made to build one anew.
rgb_frame native_frame_now() {
    rgb_frame f;
    const uint64_t before = display_frame_last_published();
    display_requests.force_display_update.store(1);
    main_loop_wake.signal();
    if (!wait_for([&] { return display_frame_last_published() > before; })) {
        return f;
    }
    bool newly_shown = false;
    const int32_t slot = display_frame_take(&newly_shown);
    if (slot < 0) {
        return f;
    }
    const display_frame_view shown = display_frame_shown(slot);
    f.width = shown.width;
    f.height = shown.height;
    for (int32_t i = 0; i < shown.width * shown.height; ++i) {
        const uint32_t argb = shown.pixels[i];
        f.rgb.push_back(static_cast<uint8_t>(argb >> 16));
        f.rgb.push_back(static_cast<uint8_t>(argb >> 8));
        f.rgb.push_back(static_cast<uint8_t>(argb));
    }
    return f;
}

// The canvas as the driver wrote it: width, height, then RGBA.
rgb_frame page_frame(const fs::path& file) {
    const bytes raw = read_file(file);
    rgb_frame f;
    if (raw.size() < 8) {
        return f;
    }
    std::memcpy(&f.width, raw.data(), 4);
    std::memcpy(&f.height, raw.data() + 4, 4);
    for (size_t i = 8; i + 3 < raw.size(); i += 4) {
        f.rgb.insert(f.rgb.end(), raw.begin() + i, raw.begin() + i + 3);
    }
    return f;
}

// Where two frames differ first, for the message; "same" when they do not.
std::string frame_difference(const rgb_frame& native, const rgb_frame& page) {
    if (native.width != page.width || native.height != page.height) {
        return "size " + std::to_string(native.width) + "x" + std::to_string(native.height) +
               " natively, " + std::to_string(page.width) + "x" + std::to_string(page.height) +
               " on the page";
    }
    for (size_t i = 0; i < native.rgb.size() && i < page.rgb.size(); ++i) {
        if (native.rgb[i] != page.rgb[i]) {
            const size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % native.width) + ", " +
                   std::to_string(pixel / native.width) + ")";
        }
    }
    return native.rgb.size() == page.rgb.size() ? "same" : "length";
}

class WebPage : public EditorSession {
   protected:
    void SetUp() override {
        EditorSession::SetUp();
        ASSERT_TRUE(fs::exists(fs::path(KOREL_WEB_BUILD_DIR) / "korel-editor.wasm"))
            << "the browser build is missing: scripts/web --for-tests makes it";
        ASSERT_TRUE(driver_.ready()) << "the server or the driver did not start";
    }

    std::string must(const std::string& command) { return driver_.must(command); }
    std::string send(const std::string& command) { return driver_.send(command); }
    // A new tab with storage of its own, started.
    void fresh_page() {
        must("context");
        ASSERT_EQ(must("page"), "running");
    }
    bytes page_file(const std::string& name) {
        const fs::path out = directory() / ("page-" + name);
        fs::remove(out);
        return must("read " + name + " " + out.string()) == "missing" ? bytes{} : read_file(out);
    }
    // The canvas drawn anew until it shows `native` (the text cursor blinks: the two runs need
    // not be in the same phase at first); the difference of the last try.
    std::string redrawn_until(const rgb_frame& native) {
        std::string difference;
        for (int i = 0; i < 40 && difference != "same"; ++i) {
            must("redraw");
            difference = frame_difference(native, canvas());
        }
        if (difference != "same" && std::getenv("KOREL_WEB_KEEP_FRAMES") != nullptr) {
            write_ppm("/tmp/korel-native.ppm", native);
            write_ppm("/tmp/korel-page.ppm", canvas());
        }
        return difference;
    }
    static void write_ppm(const char* path, const rgb_frame& f) {
        FILE* out = std::fopen(path, "wb");
        std::fprintf(out, "P6 %d %d 255\n", f.width, f.height);
        std::fwrite(f.rgb.data(), 1, f.rgb.size(), out);
        std::fclose(out);
    }
    rgb_frame canvas() {
        const fs::path out = directory() / "canvas.rgba";
        must("frame " + out.string());
        return page_frame(out);
    }

    web_test::page_driver driver_;
};

TEST_F(WebPage, the_start_screen_and_the_level_view_of_both_modes_equal_the_native_frames) {
    for (const char* mode : {"1", "7"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        rgb_frame native_start;
        rgb_frame native_level;
        if (mode[0] == '7') {
            TearDown();
            SetUp();
        }
        run([&] {
            ASSERT_TRUE(wait_for(
                [] { return screen.display_page->text && text_cells(14, 15, 5) == "Bitte"; }));
            ASSERT_TRUE(settle());
            native_start = native_frame_now();
            type(mode);
            type(13);
            ASSERT_TRUE(wait_for([] { return !screen.display_page->text; }) && settle());
            native_level = native_frame_now();
        });
        ASSERT_GT(native_level.width, 0);

        fresh_page();
        EXPECT_EQ(redrawn_until(native_start), "same");
        must(std::string("type ") + mode);
        must("press Enter");
        EXPECT_EQ(redrawn_until(native_level), "same");
    }
}

TEST_F(WebPage,
       a_session_of_edits_and_f3_writes_the_native_bytes_which_a_reload_and_a_new_tab_keep) {
    // Place, erase, step to level 2 and back, save: natively first.
    const bytes original = read_file(file("Korel.lev"));
    run([] {
        ASSERT_TRUE(choose_mode("7"));
        type("a6 6P");
        press_special(special_key::f2);
        ASSERT_TRUE(settle());
        type("2B");
        press_special(special_key::f1);
        ASSERT_TRUE(settle());
        type("C");
        press_special(special_key::f3);
        ASSERT_TRUE(settle());
    });
    const bytes native = read_file(file("Korel.lev"));
    ASSERT_NE(native, original);

    fresh_page();
    EXPECT_EQ(page_file("Korel.lev"), original);  // the page starts on the same samples
    must("type 7");
    must("press Enter");
    must("settle");
    must("type a6 6P");
    must("press F2");
    must("settle");
    must("type 2B");
    must("press F1");
    must("settle");
    must("type C");
    must("press F3");
    must("settle");
    EXPECT_EQ(page_file("Korel.lev"), native);
    EXPECT_EQ(must("eval korel.storeFailures"), "0");

    ASSERT_EQ(must("reload"), "running");
    EXPECT_EQ(page_file("Korel.lev"), native);
    must("close");
    ASSERT_EQ(must("page"), "running");
    EXPECT_EQ(page_file("Korel.lev"), native);
}

TEST_F(WebPage, upload_by_picker_and_by_drop_and_download_give_back_the_same_bytes) {
    fresh_page();
    // Level files unlike the samples, under the names the editor reads.
    bytes levels = read_file(file("Korel.lev"));
    levels[4401] = 5;
    levels[20000] = 9;
    const fs::path upload_dir = directory() / "upload";
    fs::create_directories(upload_dir);
    write_file(upload_dir / "Korel.lev", levels);
    must("upload " + (upload_dir / "Korel.lev").string());
    must("wait document.body.dataset.uploaded === 'Korel.lev'");
    EXPECT_EQ(page_file("Korel.lev"), levels);

    const fs::path download_dir = directory() / "download";
    fs::create_directories(download_dir);
    must("download " + download_dir.string());
    EXPECT_EQ(read_file(download_dir / "Korel.lev"), levels);

    // Dropped: a sheet under another case of its name, beside a file that is no level data.
    bytes sheet = read_file(file("Korel.e16"));
    sheet[100] ^= 0xFF;
    const fs::path drop_dir = directory() / "drop";
    fs::create_directories(drop_dir);
    write_file(drop_dir / "korel.E16", sheet);
    write_file(drop_dir / "notes.txt", bytes{'h', 'i'});
    must("drop " + (drop_dir / "korel.E16").string() + " " + (drop_dir / "notes.txt").string());
    must("wait document.body.dataset.uploaded === 'Korel.e16'");
    EXPECT_EQ(page_file("Korel.e16"), sheet);
    EXPECT_EQ(page_file("notes.txt"), bytes{});
    EXPECT_NE(must("eval document.getElementById('status').textContent").find("notes.txt"),
              std::string::npos);
}

TEST_F(WebPage, f3_adds_its_edit_to_a_level_file_changed_behind_it_and_keeps_that_as_changed) {
    fresh_page();
    must("type 7");
    must("press Enter");
    must("settle");
    // Another version arrives while the editor runs: level 1's cell (2, 2), which the editor is
    // about to change too, and a cell of another level.
    bytes outside = read_file(file("Korel.lev"));
    outside[4401] = 16;
    outside[8001] = 3;
    const fs::path upload_dir = directory() / "upload";
    fs::create_directories(upload_dir);
    write_file(upload_dir / "Korel.lev", outside);
    must("upload " + (upload_dir / "Korel.lev").string());
    must("wait document.body.dataset.uploaded === 'Korel.lev'");
    must("type a");
    must("press F3");
    must("settle");
    EXPECT_EQ(must("eval korel.boxes.length"), "0");
    bytes expected = outside;
    expected[4401] = 1;  // the editor's value of the cell both changed
    EXPECT_EQ(page_file("Korel.lev"), expected);
    EXPECT_EQ(page_file("Korel.lev.changed"), outside);
}

TEST_F(WebPage,
       the_journal_outlives_a_closed_tab_and_the_next_start_recovers_it_before_the_editor) {
    fresh_page();
    // One editor per origin: a second tab is refused while the first runs.
    ASSERT_EQ(must("page"), "refused");
    must("close");
    // Back to the first tab: the driver keeps only the newest, so start again.
    fresh_page();
    must("type 7");
    must("press Enter");
    must("settle");
    const std::string stores = must("eval korel.stores");
    must("type a");
    must("settle");
    // The journal's flush is written back to the browser's storage.
    must("wait FS.analyzePath('/korel/Korel.lev.unsaved').exists && korel.stores > " + stores);
    must("close");
    ASSERT_EQ(must("page"), "journal");  // the editor waits for the choice
    EXPECT_EQ(must("eval document.body.dataset.journal"), "\"Korel.lev.unsaved\"");
    EXPECT_EQ(must("eval document.getElementById('journal').hidden"), "false");
    const bytes journal = page_file("Korel.lev.unsaved");
    const std::string text(journal.begin(), journal.end());
    EXPECT_NE(text.find("level 1, column 2, row 2: "), std::string::npos) << text;

    // Recovered into the level file, the journal marked applied, then the editor starts on it.
    const bytes before = page_file("Korel.lev");
    must("click #journal-recover");
    must("wait document.body.dataset.state === 'running'");
    must("settle");
    EXPECT_EQ(must("eval document.body.dataset.recovered"), "\"0\"");
    bytes expected = before;
    expected[4401] = 1;  // "a" at level 1's cell (2, 2)
    EXPECT_EQ(page_file("Korel.lev"), expected);
    EXPECT_EQ(page_file("Korel.lev.unsaved"), bytes{});
    EXPECT_EQ(page_file("Korel.lev.unsaved.applied"), journal);
    // A new start finds nothing left to offer.
    must("close");
    ASSERT_EQ(must("page"), "running");
    EXPECT_EQ(must("eval document.getElementById('journal').hidden"), "true");
}

TEST_F(WebPage, browser_keys_reach_the_editor_as_the_window_keys_do) {
    // Each browser key against the key a window delivers for it, by the frame each leaves.
    // The headless browser's keypad has Num Lock off; with it on, a keypad digit comes as the
    // digit (an event of the page's own stands for that).
    struct key_case {
        const char* browser;  // the driver's command
        int32_t character;    // what the window library delivers (0: a special key)
        int32_t special;
        bool ctrl = false;  // with the left Ctrl held around it
    };
    const key_case cases[] = {
        {"press Digit6", '6', 0},
        {"press KeyB", 'b', 0},
        {"press Numpad2", 0, special_key::down},
        {"eval ['keydown', 'keyup'].forEach(t => window.dispatchEvent(new KeyboardEvent(t, "
         "{key: '2', code: 'Numpad2', location: 3})))",
         '2', 0},
        {"press Shift+KeyC", 'C', 0},
        // Ctrl with Backspace and Enter: the keys themselves with Ctrl held (127 and 10), not
        // the control characters of H and M (Ctrl+H would quit the editor).
        {"press Control+Backspace", 8, 0, true},
        {"press Control+Enter", 13, 0, true},
        {"press F2", 0, special_key::f2},
        {"press Space", ' ', 0},
    };
    std::vector<rgb_frame> native;
    run([&] {
        ASSERT_TRUE(choose_mode("1"));
        for (const key_case& c : cases) {
            if (c.ctrl) {
                key_sink_special(special_key::ctrl_l, 1);
            }
            c.character != 0 ? type(c.character) : press_special(c.special);
            if (c.ctrl) {
                key_sink_special(special_key::ctrl_l, 0);
            }
            ASSERT_TRUE(settle());
            native.push_back(native_frame_now());
        }
    });
    ASSERT_EQ(native.size(), std::size(cases));

    fresh_page();
    must("type 1");
    must("press Enter");
    must("settle");
    // Each frame after the first is drawn as its band only: what the canvas shows is the band
    // put over the frame before.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].browser);
        must(cases[i].browser);
        must("settle");
        EXPECT_EQ(frame_difference(native[i], canvas()), "same");
    }

    // A held Shift shows in the BIOS shift state, and goes when the page loses the focus.
    must("down ShiftLeft");
    must("wait (HEAPU8[Module._korel_web_memory() + 0x417] & 2) !== 0");
    must("eval window.dispatchEvent(new Event('blur'))");
    must("wait (HEAPU8[Module._korel_web_memory() + 0x417] & 3) === 0");
    must("up ShiftLeft");
    must("eval window.dispatchEvent(new Event('focus'))");

    // Alt+Enter: the page's full-screen mode, and again out of it.
    must("down AltLeft");
    must("press Enter");
    must("up AltLeft");
    must("wait document.fullscreenElement === document.getElementById('stage')");
    EXPECT_EQ(must("eval getComputedStyle(document.getElementById('screen')).imageRendering"),
              "\"pixelated\"");
    EXPECT_EQ(must("eval parseInt(document.getElementById('screen').style.width) % 640"), "0");
    must("down AltLeft");
    must("press Enter");
    must("up AltLeft");
    must("wait document.fullscreenElement === null");

    // Backspace quits: END's prompt, then the end of the run, both on the page.
    must("press Backspace");
    must("wait document.body.dataset.endPrompt === 'yes'");
    must("press Space");
    must("wait document.body.dataset.state === 'ended'");
    EXPECT_EQ(must("eval document.body.dataset.exitCode"), "\"0\"");
}

}  // namespace

namespace {

TEST_F(WebPage, a_division_by_zero_shows_the_box_on_the_live_page_and_ends_the_run) {
    must("context");
    must("page divide-by-zero.html");
    must("wait document.body.dataset.box === 'open'");
    EXPECT_EQ(must("eval korel.boxes"),
              R"([{"title":"Critical Error","text":"Division by zero","buttons":"ok"}])");
    // The page stays live while the box is up: its download works.
    const fs::path download_dir = directory() / "download";
    fs::create_directories(download_dir);
    must("download " + download_dir.string());
    EXPECT_EQ(read_file(download_dir / "Korel.lev").size(), 26969u);
    must("click #box-first");
    must("wait document.body.dataset.state === 'ended'");
    EXPECT_EQ(must("eval document.body.dataset.exitCode"), "\"1\"");
}

}  // namespace

namespace {

TEST_F(WebPage, a_save_the_browser_does_not_store_is_an_error_of_the_save_and_said_on_the_page) {
    // The save writes its new file back to the browser's storage while it is still a temporary,
    // and again once it is renamed over Korel.lev: a refusal of either is the save's failure.
    const struct {
        const char* refused;
        const char* syncfs;
    } cases[] = {
        {"every write-back",
         "FS.syncfs = (populate, done) => { setTimeout(() => done(new Error('quota')), 0); }"},
        {"the write-backs after the rename",
         "(() => { const real = FS.syncfs, old = FS.stat('/korel/Korel.lev').ino;"
         " FS.syncfs = (populate, done) => FS.stat('/korel/Korel.lev').ino === old"
         " ? real.call(FS, populate, done) : setTimeout(() => done(new Error('quota')), 0); })()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        fresh_page();
        must("type 7");
        must("press Enter");
        must("settle");
        must(std::string("eval ") + c.syncfs + ", 1");
        must("type a");
        must("press F3");
        must("wait document.body.dataset.box === 'open'");
        const std::string boxes = must("eval korel.boxes.map(b => b.text).join('|')");
        EXPECT_NE(boxes.find("Device I/O error"), std::string::npos) << boxes;
        EXPECT_NE(must("eval document.getElementById('status').textContent").find("did not store"),
                  std::string::npos);
        EXPECT_NE(must("eval korel.storeFailures"), "0");
    }
}

}  // namespace

namespace {

TEST_F(WebPage, where_the_page_cannot_wait_on_the_frame_word_a_thread_asks_it_to_draw) {
    must("context");
    must("before delete Atomics.waitAsync");
    ASSERT_EQ(must("page"), "running");
    EXPECT_EQ(must("eval typeof Atomics.waitAsync"), "\"undefined\"");
    must("type 7");
    must("press Enter");
    must("settle");
    EXPECT_EQ(must("eval document.getElementById('screen').width"), "320");
}

}  // namespace

namespace {

TEST_F(WebPage, starting_without_the_journal_leaves_it_and_the_level_file_as_they_were) {
    fresh_page();
    must("type 7");
    must("press Enter");
    must("settle");
    const bytes before = page_file("Korel.lev");
    must("type a");
    must("settle");
    must("wait FS.analyzePath('/korel/Korel.lev.unsaved').exists && korel.stores > 0");
    const bytes journal = page_file("Korel.lev.unsaved");
    must("close");
    ASSERT_EQ(must("page"), "journal");
    must("click #journal-skip");
    must("wait document.body.dataset.state === 'running'");
    must("settle");
    EXPECT_EQ(page_file("Korel.lev"), before);
    EXPECT_EQ(page_file("Korel.lev.unsaved"), journal);
}

}  // namespace

namespace {

TEST_F(WebPage, continuing_after_a_damaged_level_file_keeps_it_as_damaged_before_f3_replaces_it) {
    fresh_page();
    bytes damaged = read_file(file("Korel.lev"));
    damaged[0] = 0x00;  // no longer a memory-image header
    const fs::path upload_dir = directory() / "upload";
    fs::create_directories(upload_dir);
    write_file(upload_dir / "Korel.lev", damaged);
    must("upload " + (upload_dir / "Korel.lev").string());
    must("wait document.body.dataset.uploaded === 'Korel.lev'");
    ASSERT_EQ(must("reload"), "running");
    must("type 7");
    must("press Enter");
    must("wait document.body.dataset.box === 'open'");
    EXPECT_NE(must("eval korel.boxes[0].text").find("Bad file mode"), std::string::npos);
    must("click #box-first");  // Yes: go on with empty levels
    must("settle");
    must("type a");
    must("press F3");
    must("settle");
    EXPECT_EQ(page_file("Korel.lev.damaged"), damaged);
    const bytes saved = page_file("Korel.lev");
    ASSERT_EQ(saved.size(), 26969u);
    EXPECT_EQ(saved[4401], 1);
}

}  // namespace
