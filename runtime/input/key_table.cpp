// The key translation table: for every character, extended key and keypad key, its scan code on
// a US-layout PC keyboard and the buffer entry it leaves alone and with Shift, Ctrl or Alt.
#include "runtime/input/input.h"

namespace {

// A result with bits 8 to 15 set stands for character 0 with that scan byte.
constexpr int32_t ext(int32_t scan) {
    return scan * 256;
}

// One row as written below; rows that are not listed stay zero (no key: passed through).
struct key_row_source {
    int32_t row;
    int32_t scan;
    int32_t alone;
    int32_t shift;
    int32_t ctrl;
    int32_t alt;
    int32_t numlock;        // keypad digit or point reported with Num Lock on
    int32_t numlock_shift;  // the same with Shift
};

// Character rows. The window library has applied Shift already, so the Shift column repeats the
// character; Ctrl and Alt give the codes the keyboard BIOS gives for those combinations.
constexpr key_row_source character_rows[] = {
    {8, 14, 8, 8, 127, ext(14), 0, 0},       // Backspace
    {9, 15, 9, ext(15), ext(148), 0, 0, 0},  // Tab
    {13, 28, 13, 13, 10, 0, 0, 0},           // Enter
    {27, 1, 27, 27, 27, 0, 0, 0},            // Escape
    {32, 57, 32, 32, 32, 0, 0, 0},           // Space
    {33, 2, '!', '!', 0, ext(120), 0, 0},   {34, 40, '"', '"', 0, ext(40), 0, 0},
    {35, 4, '#', '#', 0, ext(122), 0, 0},   {36, 5, '$', '$', 0, ext(123), 0, 0},
    {37, 6, '%', '%', 0, ext(124), 0, 0},   {38, 8, '&', '&', 0, ext(126), 0, 0},
    {39, 40, '\'', '\'', 0, ext(40), 0, 0}, {40, 10, '(', '(', 0, ext(128), 0, 0},
    {41, 11, ')', ')', 0, ext(129), 0, 0},  {42, 9, '*', '*', 0, ext(127), 0, 0},
    {43, 13, '+', '+', 0, ext(131), 0, 0},  {44, 51, ',', ',', 0, ext(51), 0, 0},
    {45, 12, '-', '-', 31, ext(130), 0, 0}, {46, 52, '.', '.', 0, ext(52), 0, 0},
    {47, 53, '/', '/', 0, ext(53), 0, 0},   {48, 11, '0', '0', 0, ext(129), 0, 0},
    {49, 2, '1', '1', 0, ext(120), 0, 0},   {50, 3, '2', '2', ext(3), ext(121), 0, 0},
    {51, 4, '3', '3', 0, ext(122), 0, 0},   {52, 5, '4', '4', 0, ext(123), 0, 0},
    {53, 6, '5', '5', 0, ext(124), 0, 0},   {54, 7, '6', '6', 30, ext(125), 0, 0},
    {55, 8, '7', '7', 0, ext(126), 0, 0},   {56, 9, '8', '8', 0, ext(127), 0, 0},
    {57, 10, '9', '9', 0, ext(128), 0, 0},  {58, 39, ':', ':', 0, ext(39), 0, 0},
    {59, 39, ';', ';', 0, ext(39), 0, 0},   {60, 51, '<', '<', 0, ext(51), 0, 0},
    {61, 13, '=', '=', 0, ext(131), 0, 0},  {62, 52, '>', '>', 0, ext(52), 0, 0},
    {63, 53, '?', '?', 0, ext(53), 0, 0},   {64, 3, '@', '@', ext(3), ext(121), 0, 0},
    {65, 30, 'A', 'A', 1, ext(30), 0, 0},   {66, 48, 'B', 'B', 2, ext(48), 0, 0},
    {67, 46, 'C', 'C', 3, ext(46), 0, 0},   {68, 32, 'D', 'D', 4, ext(32), 0, 0},
    {69, 18, 'E', 'E', 5, ext(18), 0, 0},   {70, 33, 'F', 'F', 6, ext(33), 0, 0},
    {71, 34, 'G', 'G', 7, ext(34), 0, 0},   {72, 35, 'H', 'H', 8, ext(35), 0, 0},
    {73, 23, 'I', 'I', 9, ext(23), 0, 0},   {74, 36, 'J', 'J', 10, ext(36), 0, 0},
    {75, 37, 'K', 'K', 11, ext(37), 0, 0},  {76, 38, 'L', 'L', 12, ext(38), 0, 0},
    {77, 50, 'M', 'M', 13, ext(50), 0, 0},  {78, 49, 'N', 'N', 14, ext(49), 0, 0},
    {79, 24, 'O', 'O', 15, ext(24), 0, 0},  {80, 25, 'P', 'P', 16, ext(25), 0, 0},
    {81, 16, 'Q', 'Q', 17, ext(16), 0, 0},  {82, 19, 'R', 'R', 18, ext(19), 0, 0},
    {83, 31, 'S', 'S', 19, ext(31), 0, 0},  {84, 20, 'T', 'T', 20, ext(20), 0, 0},
    {85, 22, 'U', 'U', 21, ext(22), 0, 0},  {86, 47, 'V', 'V', 22, ext(47), 0, 0},
    {87, 17, 'W', 'W', 23, ext(17), 0, 0},  {88, 45, 'X', 'X', 24, ext(45), 0, 0},
    {89, 21, 'Y', 'Y', 25, ext(21), 0, 0},  {90, 44, 'Z', 'Z', 26, ext(44), 0, 0},
    {91, 26, '[', '[', 27, ext(26), 0, 0},  {92, 43, '\\', '\\', 28, ext(43), 0, 0},
    {93, 27, ']', ']', 29, ext(27), 0, 0},  {94, 7, '^', '^', 30, ext(125), 0, 0},
    {95, 12, '_', '_', 31, ext(130), 0, 0}, {96, 41, '`', '`', 0, ext(41), 0, 0},
    {97, 30, 'a', 'a', 1, ext(30), 0, 0},   {98, 48, 'b', 'b', 2, ext(48), 0, 0},
    {99, 46, 'c', 'c', 3, ext(46), 0, 0},   {100, 32, 'd', 'd', 4, ext(32), 0, 0},
    {101, 18, 'e', 'e', 5, ext(18), 0, 0},  {102, 33, 'f', 'f', 6, ext(33), 0, 0},
    {103, 34, 'g', 'g', 7, ext(34), 0, 0},  {104, 35, 'h', 'h', 8, ext(35), 0, 0},
    {105, 23, 'i', 'i', 9, ext(23), 0, 0},  {106, 36, 'j', 'j', 10, ext(36), 0, 0},
    {107, 37, 'k', 'k', 11, ext(37), 0, 0}, {108, 38, 'l', 'l', 12, ext(38), 0, 0},
    {109, 50, 'm', 'm', 13, ext(50), 0, 0}, {110, 49, 'n', 'n', 14, ext(49), 0, 0},
    {111, 24, 'o', 'o', 15, ext(24), 0, 0}, {112, 25, 'p', 'p', 16, ext(25), 0, 0},
    {113, 16, 'q', 'q', 17, ext(16), 0, 0}, {114, 19, 'r', 'r', 18, ext(19), 0, 0},
    {115, 31, 's', 's', 19, ext(31), 0, 0}, {116, 20, 't', 't', 20, ext(20), 0, 0},
    {117, 22, 'u', 'u', 21, ext(22), 0, 0}, {118, 47, 'v', 'v', 22, ext(47), 0, 0},
    {119, 17, 'w', 'w', 23, ext(17), 0, 0}, {120, 45, 'x', 'x', 24, ext(45), 0, 0},
    {121, 21, 'y', 'y', 25, ext(21), 0, 0}, {122, 44, 'z', 'z', 26, ext(44), 0, 0},
    {123, 26, '{', '{', 27, ext(26), 0, 0}, {124, 43, '|', '|', 28, ext(43), 0, 0},
    {125, 27, '}', '}', 29, ext(27), 0, 0}, {126, 41, '~', '~', 0, ext(41), 0, 0},
};

// Extended keys, row 256 + the scan byte of the key code (F11 and F12 report 133 and 134 in the
// code but sit at 87 and 88 on the keyboard).
constexpr key_row_source extended_rows[] = {
    {256 + 59, 59, ext(59), ext(84), ext(94), ext(104), 0, 0},      // F1
    {256 + 60, 60, ext(60), ext(85), ext(95), ext(105), 0, 0},      // F2
    {256 + 61, 61, ext(61), ext(86), ext(96), ext(106), 0, 0},      // F3
    {256 + 62, 62, ext(62), ext(87), ext(97), ext(107), 0, 0},      // F4
    {256 + 63, 63, ext(63), ext(88), ext(98), ext(108), 0, 0},      // F5
    {256 + 64, 64, ext(64), ext(89), ext(99), ext(109), 0, 0},      // F6
    {256 + 65, 65, ext(65), ext(90), ext(100), ext(110), 0, 0},     // F7
    {256 + 66, 66, ext(66), ext(91), ext(101), ext(111), 0, 0},     // F8
    {256 + 67, 67, ext(67), ext(92), ext(102), ext(112), 0, 0},     // F9
    {256 + 68, 68, ext(68), ext(93), ext(103), ext(113), 0, 0},     // F10
    {256 + 71, 71, ext(71), ext(71), ext(119), ext(151), 0, 0},     // Home
    {256 + 72, 72, ext(72), ext(72), ext(141), ext(152), 0, 0},     // Up
    {256 + 73, 73, ext(73), ext(73), ext(132), ext(153), 0, 0},     // Page Up
    {256 + 75, 75, ext(75), ext(75), ext(115), ext(155), 0, 0},     // Left
    {256 + 77, 77, ext(77), ext(77), ext(116), ext(157), 0, 0},     // Right
    {256 + 79, 79, ext(79), ext(79), ext(117), ext(159), 0, 0},     // End
    {256 + 80, 80, ext(80), ext(80), ext(145), ext(160), 0, 0},     // Down
    {256 + 81, 81, ext(81), ext(81), ext(118), ext(161), 0, 0},     // Page Down
    {256 + 82, 82, ext(82), ext(82), ext(146), ext(162), 0, 0},     // Insert
    {256 + 83, 83, ext(83), ext(83), ext(147), ext(163), 0, 0},     // Delete
    {256 + 133, 87, ext(133), ext(133), ext(137), ext(139), 0, 0},  // F11
    {256 + 134, 88, ext(134), ext(134), ext(138), ext(140), 0, 0},  // F12
};

// Keypad rows 512 to 527: digits and point give the cursor block alone and the digit with Shift;
// the two Num Lock columns apply to keys reported as Num Lock digits.
constexpr key_row_source keypad_rows[] = {
    {512, 82, ext(82), '0', ext(146), 0, '0', ext(82)},  // 0 / Insert
    {513, 79, ext(79), '1', ext(117), 0, '1', ext(79)},  // 1 / End
    {514, 80, ext(80), '2', ext(145), 0, '2', ext(80)},  // 2 / Down
    {515, 81, ext(81), '3', ext(118), 0, '3', ext(81)},  // 3 / Page Down
    {516, 75, ext(75), '4', ext(115), 0, '4', ext(75)},  // 4 / Left
    {517, 76, ext(76), '5', ext(143), 0, '5', ext(76)},  // 5 / centre
    {518, 77, ext(77), '6', ext(116), 0, '6', ext(77)},  // 6 / Right
    {519, 71, ext(71), '7', ext(119), 0, '7', ext(71)},  // 7 / Home
    {520, 72, ext(72), '8', ext(141), 0, '8', ext(72)},  // 8 / Up
    {521, 73, ext(73), '9', ext(132), 0, '9', ext(73)},  // 9 / Page Up
    {522, 83, ext(83), '.', ext(147), 0, '.', ext(83)},  // . / Delete
    {523, 53, '/', '/', ext(149), ext(164), '/', '/'},
    {524, 55, '*', '*', ext(150), ext(55), '*', '*'},
    {525, 74, '-', '-', ext(142), ext(74), '-', '-'},
    {526, 78, '+', '+', ext(144), ext(78), '+', '+'},
    {527, 28, 13, 13, 10, ext(166), 13, 13},  // Enter
};

constexpr std::array<key_table_row, key_table_rows> build_key_table() {
    std::array<key_table_row, key_table_rows> table{};
    auto place = [&table](const key_row_source& r) {
        table[r.row] = {0,     r.scan,    r.alone, r.shift, r.ctrl,
                        r.alt, r.numlock, 0,       0,       r.numlock_shift};
    };
    for (const auto& r : character_rows) {
        place(r);
    }
    for (const auto& r : extended_rows) {
        place(r);
    }
    for (const auto& r : keypad_rows) {
        place(r);
    }
    return table;
}

}  // namespace

constinit const std::array<key_table_row, key_table_rows> key_table = build_key_table();
