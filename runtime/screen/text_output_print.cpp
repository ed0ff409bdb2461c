// The PRINT statement: its items, separated by semicolons and commas, printed through a helper
// string with the fit check before each, and the line end when the statement does not end in a
// separator.
#include "runtime/base/error.h"
#include "runtime/screen/screen.h"
#include "runtime/strings/strings.h"

print_item::print_item(float number, char separator_after)
    : text(vxs_add(vxs_str(number), vxs_new_txt(" "))), separator(separator_after) {}

void print_statement(std::initializer_list<print_item> items) {
    // The items were evaluated before the statement began; if that raised an error, the
    // statement prints nothing and the error surfaces at its end.
    if (error_pending()) {
        return;
    }
    char last_separator = 0;
    for (const print_item& item : items) {
        if (item.text != nullptr) {
            // The statement prints a string of its own: assigning a temporary item to it
            // consumes the temporary at once, and a variable's text is copied.
            vxs* helper = vxs_new(0, 0);
            if (helper == nullptr) {
                return;
            }
            vxs_set(helper, item.text);
            makefit(helper);
            vxs_print(helper, 0);
            vxs_free(helper);
        }
        if (item.separator == ',') {
            tab();
        }
        last_separator = item.separator;
    }
    if (last_separator == 0) {
        vxs_print(nothingstring, 1);
    }
}
