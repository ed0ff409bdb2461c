// The cells of a level map's tile layer: CSV, base64 (plain, zlib or gzip), or numbers given one
// by one; compressed data is never unpacked past the 768 bytes of 192 cells.
#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "levels/tiled/tiled_map_parts.h"

namespace levels {

namespace {

// The cells' tile numbers of the layer's <data>, 192 of them. Returns an empty string or the
// problem.
std::string decode_csv(const char* text, std::array<uint32_t, grid_cells>& gids) {
    // Both the number of cells stored and the index of the next one.
    size_t count = 0;
    const char* p = text;
    const auto skip_space = [&] {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        }
    };
    skip_space();
    while (*p != '\0') {
        uint64_t n = 0;
        size_t digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + static_cast<uint64_t>(*p - '0');
            // Tested after every digit: n is at most 4294967295 before it is multiplied by ten, so
            // the 64-bit sum cannot wrap however long the run of digits is.
            if (++digits > 10 || n > 0xFFFFFFFFu) {
                return "a tile number in the layer is larger than 4294967295";
            }
            ++p;
        }
        if (digits == 0) {
            return "the layer's CSV data holds something other than tile numbers";
        }
        // Comes before the store, so a 193rd number ends the read instead of being written past
        // the array.
        if (count == grid_cells) {
            return "the layer holds more than 192 cells";
        }
        gids[count++] = static_cast<uint32_t>(n);
        skip_space();
        // A comma right before the end of the text is accepted, since the loop then simply stops.
        // Two commas in a row fail on the missing digits, and two numbers with only white space
        // between them fail in the branch below.
        if (*p == ',') {
            ++p;
            skip_space();
        } else if (*p != '\0') {
            return "the layer's CSV data holds something other than tile numbers";
        }
    }
    if (count != grid_cells) {
        return "the layer holds " + std::to_string(count) + " cells, not 192";
    }
    return "";
}

// Gives 0 to 63, or -1 for a character outside the base64 alphabet. The caller handles '=' and
// white space before it asks.
int32_t base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Appends to `out` as it goes: each character adds six bits, and a byte is taken off whenever
// eight are held. "AQ==" gives 0 and 16, twelve bits in all; the upper eight make the byte 1 and
// the last four are dropped.
std::string decode_base64(const char* text, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int32_t held = 0;
    bool padding = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            // After the first '=' only more of them or white space may follow; a further digit is
            // reported as damage.
            padding = true;
            continue;
        }
        const int32_t d = base64_digit(c);
        if (d < 0 || padding) {
            return "the layer's base64 data is damaged";
        }
        bits = (bits << 6) | static_cast<uint32_t>(d);
        held += 6;
        if (held >= 8) {
            held -= 8;
            // Bits already written out stay above the held ones in `bits`; the cast to one byte
            // cuts them off, so no mask is needed.
            out.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    return "";
}

// Unpacks a zlib or gzip stream into exactly the 768 bytes of a level's layer; anything that
// would unpack to more stops at the 769th byte.
std::string inflate_layer(const std::vector<uint8_t>& packed, bool gzip,
                          std::array<uint8_t, 4 * grid_cells>& out) {
    z_stream z = {};
    // Adding 16 to the window bits makes zlib expect a gzip header; without it a zlib header is
    // expected. The compression named in the map therefore has to match the stream.
    if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
        return "cannot unpack the layer";
    }
    uint8_t spill = 0;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&z, Z_FINISH);
    // A full buffer without the end of the stream can mean that only the trailer is left or that
    // more data follows. One spare byte tells them apart: a layer of exactly 768 bytes now reaches
    // its end, and a longer one writes its 769th byte and raises total_out to 769.
    if (status != Z_STREAM_END && z.avail_out == 0) {
        z.next_out = &spill;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
    }
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // Tested before the status, because a stream stopped at the spare byte may not have reached
    // its end either and would otherwise be reported as damaged.
    if (produced > out.size()) {
        return "the compressed layer unpacks to more than the 768 bytes of 192 cells";
    }
    if (status != Z_STREAM_END) {
        return "the compressed layer is damaged or cut short";
    }
    if (produced != out.size()) {
        return "the layer holds " + std::to_string(produced / 4) + " cells, not 192";
    }
    return "";
}

}  // namespace

std::string decode_layer(const layer_data& data, std::array<uint32_t, grid_cells>& gids) {
    if (data.chunks) {
        return "keeps its layer in chunks, as infinite maps do";
    }
    // An empty encoding is how a reader marks cells that were listed one by one, so `gids` or
    // `problem` holds the result instead of `text`.
    if (data.encoding.empty()) {
        if (!data.problem.empty()) {
            return data.problem;
        }
        // The JSON reader stops collecting at 193 numbers, so the true count is unknown here and
        // the message gives none.
        if (data.gids.size() > grid_cells) {
            return "the layer holds more than 192 cells";
        }
        if (data.gids.size() != grid_cells) {
            return "the layer holds " + std::to_string(data.gids.size()) + " cells, not 192";
        }
        std::copy(data.gids.begin(), data.gids.end(), gids.begin());
        return "";
    }
    if (data.encoding == "csv" && data.compression.empty()) {
        return decode_csv(data.text.c_str(), gids);
    }
    if (data.encoding != "base64") {
        return "the layer's encoding \"" + data.encoding + "\" is not CSV or base64";
    }
    if (!data.compression.empty() && data.compression != "zlib" && data.compression != "gzip") {
        return "the layer's compression \"" + data.compression +
               "\" is not supported (choose CSV, base64, zlib or gzip as the tile layer format)";
    }
    std::vector<uint8_t> packed;
    if (std::string problem = decode_base64(data.text.c_str(), packed); !problem.empty()) {
        return problem;
    }
    std::array<uint8_t, 4 * grid_cells> raw = {};
    if (data.compression.empty()) {
        // The copy below reads exactly 768 bytes from `packed`, so any other size has to be turned
        // away first. 400 bytes are reported as 100 cells.
        if (packed.size() != raw.size()) {
            return "the layer holds " + std::to_string(packed.size() / 4) + " cells, not 192";
        }
        std::memcpy(raw.data(), packed.data(), raw.size());
    } else if (std::string problem = inflate_layer(packed, data.compression == "gzip", raw);
               !problem.empty()) {
        return problem;
    }
    for (size_t i = 0; i < grid_cells; ++i) {
        // Each tile number is four bytes, lowest first. Putting it together by shifts gives the
        // same result on any processor: the bytes 1, 1, 0, 0 make 257.
        gids[i] = uint32_t(raw[4 * i]) | uint32_t(raw[4 * i + 1]) << 8 |
                  uint32_t(raw[4 * i + 2]) << 16 | uint32_t(raw[4 * i + 3]) << 24;
    }
    return "";
}

}  // namespace levels
