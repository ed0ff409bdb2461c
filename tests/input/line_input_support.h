// What the line-input tests share: keys typed from a thread of their own through the real key
// callbacks while INPUT waits on the test thread, and the text a page shows.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/input/input.h"
#include "runtime/screen/screen.h"
#include "tests/input/keyboard_support.h"

// Enter, Backspace and Tab as the window library reports them.
inline constexpr char enter = '\r';
inline constexpr char backspace = '\b';
inline constexpr char tab_key = '\t';

inline std::vector<user_key> keys_of(const std::string& text) {
    std::vector<user_key> keys;
    for (const char c : text) {
        keys.push_back(ch(static_cast<uint8_t>(c)));
    }
    return keys;
}

inline std::vector<user_key> operator+(std::vector<user_key> a, const std::vector<user_key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Types the keys as the window thread would, each one once the input has taken the one before,
// so that any number of keys fits through the fifteen-entry buffer.
class key_feeder {
   public:
    explicit key_feeder(std::vector<user_key> keys)
        : thread_([keys = std::move(keys)] {
              for (const user_key& k : keys) {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                  while (!buffer_entries().empty() && std::chrono::steady_clock::now() < deadline) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
                  type_key(k);
              }
          }) {}
    ~key_feeder() { thread_.join(); }
    key_feeder(const key_feeder&) = delete;
    key_feeder& operator=(const key_feeder&) = delete;

   private:
    std::thread thread_;
};

// The characters of `count` cells of a text page's row, from `column` on, trailing spaces cut.
inline std::string row_text(const img_struct* page, int32_t row, int32_t column, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const size_t cell = size_t(row - 1) * page->width + size_t(column - 1 + i);
        text.push_back(static_cast<char>(page->data[cell * 2]));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The editor's prompt position.
inline constexpr int32_t prompt_row = 14;
inline constexpr int32_t prompt_column = 41;

// INPUT "", targets at row 14, column 41 while the keys are typed (the last must be Enter).
inline void input_at_prompt(const std::vector<user_key>& keys,
                            std::initializer_list<input_target> targets) {
    vxg_sub_locate(prompt_row, prompt_column, 0, 0, 0, 3);
    const key_feeder feeder(keys);
    input_statement(vxs_new_txt(""), 0, targets);
}

// What the line shows after the prompt.
inline std::string shown_at_prompt() {
    return row_text(screen.display_page, prompt_row, prompt_column, 40);
}
