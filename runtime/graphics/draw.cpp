// The DRAW language: the pen that walks the output page by one-letter commands, and the number
// reader of its arguments.
#include <cmath>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/graphics/graphics.h"
#include "runtime/memory/memory.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/rounding.h"
#include "runtime/strings/strings.h"

namespace {

// An offset in page space: x grows to the right and y downward, so a step up has a negative y.
struct vector2 {
    double x = 0.0;
    double y = 0.0;
};

// The pen of one DRAW: position in page pixels, colour, turn, step and the direction vectors.
struct pen_state {
    // The position keeps its fraction between moves; only the line ends handed to `fast_line` are
    // rounded, so rounding errors do not add up over a long figure.
    double px = 0.0;
    double py = 0.0;
    uint32_t col = 0;
    double angle = 0.0;
    double scale = 1.0;
    // `aspect` is folded into the horizontal part of r, e and f, and each move multiplies x by
    // `inverse_aspect`. Unturned, the two cancel and R10 moves 10 pixels in every mode; they show
    // only once the vectors are turned.
    double aspect = 1.0;
    double inverse_aspect = 1.0;
    // One-unit steps up (u), right (r), up-right (e) and down-right (f). D, L, G and H use their
    // negatives, so four vectors serve eight directions.
    vector2 u;
    vector2 r;
    vector2 e;
    vector2 f;
    bool blind = false;      // B: the next move does not draw
    bool no_update = false;  // N: the next move returns to where it started
};

// Pixels of the legacy modes are not square; horizontal steps are widened by the inverse so that
// a figure keeps its shape on the monitor.
double aspect_of_mode(uint16_t mode) {
    switch (mode) {
        case 1:
        case 7:
        case 13:
            return 5.0 / 6.0;
        case 2:
        case 8:
            return 5.0 / 12.0;
        case 9:
        case 10:
            return 35.0 / 48.0;
        default:
            return 1.0;
    }
}

// Because y grows downward, a positive angle turns counter-clockwise on the screen: up (0, -1) at
// 90 degrees becomes (-1, 0), which is left.
vector2 rotated(vector2 v, double degrees) {
    const double t = degrees * 0.0174532925199433;
    const double c = std::cos(t);
    const double s = std::sin(t);
    return {v.x * c + v.y * s, v.y * c - v.x * s};
}

// Starts again from the unturned vectors each time, so an angle is absolute and a second A or T
// replaces the first instead of adding to it. `pen.aspect` must be set before this runs.
void set_direction_vectors(pen_state& pen, bool rotate) {
    pen.u = {0.0, -1.0};
    pen.r = {pen.aspect, 0.0};
    pen.e = {pen.aspect, -1.0};
    pen.f = {pen.aspect, 1.0};
    if (rotate) {
        pen.u = rotated(pen.u, pen.angle);
        pen.r = rotated(pen.r, pen.angle);
        pen.e = rotated(pen.e, pen.angle);
        pen.f = rotated(pen.f, pen.angle);
    }
}

// Ends every movement command. The line goes from the old position to the new one, so it must be
// drawn before px and py change.
void move_pen(pen_state& pen, double nx, double ny) {
    if (!pen.blind) {
        fast_line(round_half_even_i32(pen.px), round_half_even_i32(pen.py), round_half_even_i32(nx),
                  round_half_even_i32(ny), pen.col);
    }
    if (!pen.no_update) {
        pen.px = nx;
        pen.py = ny;
    }
    // B and N last for one move only. Given together, the move neither draws nor changes the
    // position.
    pen.blind = false;
    pen.no_update = false;
}

bool is_blank(uint8_t c) {
    return c == ' ' || c == '\t';
}

// Advances past blanks and tabs; false when the string ends there.
bool skip_blanks() {
    while (graphics.sub_draw_i < graphics.sub_draw_len &&
           is_blank(graphics.sub_draw_cp[graphics.sub_draw_i])) {
        ++graphics.sub_draw_i;
    }
    return graphics.sub_draw_i < graphics.sub_draw_len;
}

// A number that must be present and well formed; false after raising error 5.
bool read_number(double& value) {
    // `draw_num` reports through two flags: malformed, or nothing there. The direction letters
    // accept a missing number, but the callers of this reader do not, so both flags are errors
    // here.
    value = draw_num();
    if (graphics.draw_num_invalid || graphics.draw_num_undefined) {
        error(illegal_function_call);
        return false;
    }
    return true;
}

// A colour: present, well formed and whole. No range check: the value wraps into 32 bits.
bool read_colour(uint32_t& colour) {
    double value = 0.0;
    if (!read_number(value)) {
        return false;
    }
    // This also rejects a NaN read from a variable, since NaN is unequal to everything.
    if (value != std::floor(value)) {
        error(illegal_function_call);
        return false;
    }
    // `fmod` keeps the sign of its argument, so negatives are shifted up by 2^32: -1 becomes
    // 4294967295, and 4294967297 becomes 1.
    double wrapped = std::fmod(value, 4294967296.0);
    wrapped = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
    // An infinite variable passes the whole-number test, but `fmod` makes it NaN. Both comparisons
    // then fail and the colour is 0, which avoids an undefined conversion to integer.
    colour = wrapped >= 0 && wrapped < 4294967296.0 ? static_cast<uint32_t>(wrapped) : 0;
    return true;
}

// The next character must be the comma between two arguments; false after raising error 5.
bool read_comma() {
    // Blanks are not skipped here: after a literal number `draw_num` has already consumed them.
    if (graphics.sub_draw_i >= graphics.sub_draw_len ||
        graphics.sub_draw_cp[graphics.sub_draw_i] != ',') {
        error(illegal_function_call);
        return false;
    }
    ++graphics.sub_draw_i;
    return true;
}

// Puts the value together byte by byte, low byte first, so `at` needs no alignment.
uint16_t read_u16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

template <typename T>
double read_as(const uint8_t* at) {
    // The copy allows any address in the data segment, aligned or not, to be read as T.
    T v{};
    std::memcpy(&v, at, sizeof v);
    return static_cast<double>(v);
}

// A variable of the default data segment by its type code; false for an unknown code.
bool read_variable(uint8_t type, const uint8_t* at, double& value) {
    // The code of an unsigned integer is that of the signed one plus 128, as with 2 and 130.
    // 64-bit integers beyond 2^53 lose their low digits in the double.
    switch (type) {
        case 1:
            value = read_as<int8_t>(at);
            return true;
        case 129:
            value = read_as<uint8_t>(at);
            return true;
        case 2:
            value = read_as<int16_t>(at);
            return true;
        case 130:
            value = read_as<uint16_t>(at);
            return true;
        case 20:
            value = read_as<int32_t>(at);
            return true;
        case 148:
            value = read_as<uint32_t>(at);
            return true;
        case 5:
            value = read_as<int64_t>(at);
            return true;
        case 133:
            value = read_as<uint64_t>(at);
            return true;
        case 4:
            value = read_as<float>(at);
            return true;
        case 8:
            value = read_as<double>(at);
            return true;
        case 6:
            value = extended_decode(at);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Reads one number at the shared cursor and leaves the cursor on the first character that is not
// part of it. Both flags are reset on entry, so callers must test them before the next call.
// Blanks are skipped even between digits: "1 2" reads as 12.
double draw_num() {
    const uint8_t* cp = graphics.sub_draw_cp;
    const int32_t len = graphics.sub_draw_len;
    int32_t& i = graphics.sub_draw_i;
    double value = 0.0;
    double sign = 1.0;
    double fraction = 0.1;
    bool point_seen = false;
    bool digit_seen = false;
    bool reference_seen = false;
    graphics.draw_num_invalid = 0;
    graphics.draw_num_undefined = 1;
    while (i < len) {
        // The bytes after '=' are binary and could look like digits or blanks, so text scanning
        // stops at once.
        if (reference_seen) {
            break;
        }
        const uint8_t c = cp[i];
        if (is_blank(c)) {
            ++i;
        } else if (c >= '0' && c <= '9') {
            if (point_seen) {
                // Each digit after the point weighs a tenth of the one before: "1.25" adds 2 * 0.1
                // and then 5 * 0.01 to 1.
                value += (c - '0') * fraction;
                fraction /= 10.0;
            } else {
                value = value * 10.0 + (c - '0');
            }
            digit_seen = true;
            graphics.draw_num_undefined = 0;
            graphics.draw_num_invalid = 0;
            ++i;
        } else if (c == '-' || c == '+') {
            if (digit_seen || point_seen) {
                break;
            }
            // Signs may repeat and each minus flips the result, so "--5" is 5. The number stays
            // invalid until a digit follows, which makes a lone sign an error.
            sign = c == '-' ? -sign : sign;
            graphics.draw_num_invalid = 1;
            ++i;
        } else if (c == '.') {
            if (point_seen) {
                break;
            }
            point_seen = true;
            fraction = 0.1;
            // "5." is invalid until another digit follows. A lone "." leaves the number merely
            // undefined, so a direction letter then takes its default step.
            graphics.draw_num_invalid = digit_seen ? 1 : graphics.draw_num_invalid;
            ++i;
        } else if (c == '=') {
            // A reference must stand alone: a sign, point or digit before '=' makes it invalid.
            if (graphics.draw_num_invalid || point_seen || digit_seen) {
                graphics.draw_num_invalid = 1;
                return 0.0;
            }
            reference_seen = true;
            ++i;
        } else {
            break;
        }
    }
    if (reference_seen) {
        // A variable reference: type code and a little-endian offset into the default data
        // segment. Fewer than three bytes left (none at all, too) is a broken reference.
        if (len - i < 3) {
            graphics.draw_num_invalid = 1;
            return 0.0;
        }
        const uint8_t type = cp[i];
        const uint16_t offset = read_u16(cp + i + 1);
        // Steps over the type code and the offset, so the caller goes on with the text behind the
        // reference.
        i += 3;
        double variable = 0.0;
        if (!read_variable(type, memory.dblock + offset, variable)) {
            graphics.draw_num_invalid = 1;
            return 0.0;
        }
        graphics.draw_num_invalid = 0;
        graphics.draw_num_undefined = 0;
        return variable;
    }
    return value * sign;
}

// Loads the pen from the page, runs commands until the string and all its substrings are used up,
// then stores the position. Colour, scale and angle go to the page as soon as they are set, so
// they outlast a later error; the position is stored only at the normal end.
void sub_draw(vxs* s) {
    if (error_pending()) {
        return;
    }
    img_struct* page = screen.write_page;
    if (page->text) {
        error(illegal_function_call);
        return;
    }
    pen_state pen;
    pen.px = exact_pixel_x_of(page, page->x);
    pen.py = exact_pixel_y_of(page, page->y);
    pen.col = page->pen_color;
    pen.angle = page->draw_angle;
    pen.scale = page->draw_step_scale;
    pen.aspect = aspect_of_mode(page->mode);
    pen.inverse_aspect = 1.0 / pen.aspect;
    set_direction_vectors(pen, pen.angle != 0.0);

    // A null string counts as an empty one: the loop ends at once.
    graphics.sub_draw_cp = s != nullptr ? s->data : nullptr;
    graphics.sub_draw_len = s != nullptr ? s->length : 0;
    graphics.sub_draw_i = 0;
    graphics.draw_substring_count = 0;
    // These are references to the shared cursor, not copies: `draw_num` and the other readers
    // advance the same position, and the string switch made by X reaches them too.
    const uint8_t*& cp = graphics.sub_draw_cp;
    int32_t& len = graphics.sub_draw_len;
    int32_t& i = graphics.sub_draw_i;

    for (;;) {
        // At the end of a substring the string that called it resumes. The `continue` tests the
        // length again, because that string may be at its end as well.
        if (i >= len) {
            if (graphics.draw_substring_count == 0) {
                break;
            }
            const draw_saved_string& saved =
                graphics.draw_substrings[--graphics.draw_substring_count];
            cp = saved.cp;
            len = saved.len;
            i = saved.i;
            continue;
        }
        uint8_t c = cp[i];
        // Only the command letter is folded to upper case; the text in the buffer stays as it is.
        c = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
        switch (c) {
            case 'U':
            case 'D':
            case 'L':
            case 'R':
            case 'E':
            case 'F':
            case 'G':
            case 'H': {
                ++i;
                double n = draw_num();
                if (graphics.draw_num_invalid) {
                    error(illegal_function_call);
                    return;
                }
                // A direction letter without a number moves one unit.
                n = graphics.draw_num_undefined ? 1.0 : n;
                vector2 v;
                switch (c) {
                    case 'U':
                        v = pen.u;
                        break;
                    case 'D':
                        v = {-pen.u.x, -pen.u.y};
                        break;
                    case 'R':
                        v = pen.r;
                        break;
                    case 'L':
                        v = {-pen.r.x, -pen.r.y};
                        break;
                    case 'E':
                        v = pen.e;
                        break;
                    case 'G':
                        v = {-pen.e.x, -pen.e.y};
                        break;
                    case 'F':
                        v = pen.f;
                        break;
                    default:
                        v = {-pen.f.x, -pen.f.y};
                        break;
                }
                // In mode 13 after A1, U10 has v = (-1, 0), so dx is 10 * -1 * 6/5 = -12: the
                // turned line covers 12 columns to look as long as 10 rows.
                const double dx = n * v.x * pen.inverse_aspect;
                const double dy = n * v.y;
                move_pen(pen, pen.px + dx * pen.scale, pen.py + dy * pen.scale);
                break;
            }
            case 'M': {
                ++i;
                if (!skip_blanks()) {
                    error(illegal_function_call);
                    return;
                }
                // The sign must be looked at before `read_number` consumes it. Only the sign
                // before x decides; y may carry a sign in either form.
                const bool relative = cp[i] == '+' || cp[i] == '-';
                double x = 0.0;
                double y = 0.0;
                if (!read_number(x) || !read_comma() || !read_number(y)) {
                    return;
                }
                if (relative) {
                    // The offset is taken along the turned right and up vectors. u is subtracted
                    // because a positive y means down: unturned, M+10,-5 gives dx = 10 and dy =
                    // -5.
                    const double dx =
                        x * pen.inverse_aspect * pen.r.x - y * pen.inverse_aspect * pen.u.x;
                    const double dy = x * pen.r.y - y * pen.u.y;
                    move_pen(pen, pen.px + dx * pen.scale, pen.py + dy * pen.scale);
                } else {
                    // Absolute targets are page pixels, untouched by scale, angle and aspect.
                    move_pen(pen, x, y);
                }
                break;
            }
            case 'B':
                pen.blind = true;
                ++i;
                break;
            case 'N':
                pen.no_update = true;
                ++i;
                break;
            case 'C': {
                ++i;
                uint32_t colour = 0;
                if (!read_colour(colour)) {
                    return;
                }
                pen.col = colour;
                page->pen_color = colour;
                break;
            }
            case 'S': {
                ++i;
                double n = 0.0;
                if (!read_number(n)) {
                    return;
                }
                if (n < 0) {
                    error(illegal_function_call);
                    return;
                }
                // The scale counts in quarters: S4 is normal size, and S8 makes U10 move 20
                // pixels. S0 is accepted and makes scaled moves stay in place.
                pen.scale = n / 4.0;
                page->draw_step_scale = pen.scale;
                break;
            }
            case 'A':
            case 'T': {
                ++i;
                double n = 0.0;
                if (c == 'T') {
                    // The second letter is compared in both cases because only the first one was
                    // folded.
                    if (!skip_blanks() || (cp[i] != 'A' && cp[i] != 'a')) {
                        error(illegal_function_call);
                        return;
                    }
                    ++i;
                    if (!read_number(n)) {
                        return;
                    }
                    pen.angle = n;
                } else {
                    if (!read_number(n)) {
                        return;
                    }
                    // A takes quarter turns, so only 0 to 3 are valid, while T accepts any angle
                    // in degrees.
                    if (n != 0 && n != 1 && n != 2 && n != 3) {
                        error(illegal_function_call);
                        return;
                    }
                    pen.angle = 90.0 * n;
                }
                page->draw_angle = pen.angle;
                set_direction_vectors(pen, true);
                break;
            }
            case 'P': {
                ++i;
                uint32_t fill = 0;
                uint32_t border = 0;
                if (!read_colour(fill) || !read_comma() || !read_colour(border)) {
                    return;
                }
                // `draw_fill` takes logical coordinates and converts them to pixels itself, so the
                // pen position is converted first.
                draw_fill(logical_x_of(page, pen.px), logical_y_of(page, pen.py), fill, border);
                // Later lines of this DRAW use the fill colour; the page's own pen colour is not
                // changed.
                pen.col = fill;
                break;
            }
            case 'X': {
                ++i;
                // A substring reference is the byte 3 followed by a two-byte offset, so three
                // bytes must remain.
                if (len - i < 3 || cp[i] != 3) {
                    error(illegal_function_call);
                    return;
                }
                // The depth limit also stops a string that calls itself without end.
                if (graphics.draw_substring_count == draw_substring_stack_size) {
                    error(overflow);
                    return;
                }
                const uint16_t offset = read_u16(cp + i + 1);
                // The caller's place is saved before cp, len and i are overwritten below; i + 3
                // makes it resume just behind the reference.
                graphics.draw_substrings[graphics.draw_substring_count++] = {cp, len, i + 3};
                // The referenced string's record: its length, then the offset of its bytes.
                const uint8_t* record = memory.dblock + offset;
                len = read_u16(record);
                cp = memory.dblock + read_u16(record + 2);
                i = 0;
                break;
            }
            case ' ':
            case '\t':
            case ';':
                ++i;
                break;
            default:
                error(illegal_function_call);
                return;
        }
    }
    // Converts back from pixels to the page's logical coordinates, where the next DRAW starts.
    page->x = logical_x_of(page, pen.px);
    page->y = logical_y_of(page, pen.py);
}
