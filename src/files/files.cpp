#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

FILE *open_regular_file(const char *path) {
    // Without blocking, so that a FIFO with no writer or a device is refused rather than waited on;
    // reads of a regular file ignore the flag.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE *f = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

namespace {
// No image the machine takes is longer; a longer file is told by its length alone.
constexpr long longest_image = 1 << 20;
} // namespace

Image read_image(FILE *f) {
    Image image;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    std::rewind(f);
    if (length > longest_image) {
        image.size = static_cast<size_t>(length);
    } else if (length > 0) {
        image.bytes.resize(static_cast<size_t>(length));
        image.bytes.resize(std::fread(image.bytes.data(), 1, image.bytes.size(), f));
        image.size = image.bytes.size();
    }
    std::fclose(f);
    return image;
}

namespace {
// Hands each byte of `text` to `put`, with control characters, bytes outside UTF-8 sequences, the
// C1 controls and backslashes escaped; a line feed at `keep` stays as it is.
template <class Put> void escape(const char *text, size_t size, size_t keep, Put put) {
    static const char hex[] = "0123456789ABCDEF";
    auto escaped = [&](unsigned char c) {
        put('\\');
        switch (c) {
        case '\n': put('n'); return;
        case '\t': put('t'); return;
        case '\r': put('r'); return;
        case '\\': put('\\'); return;
        default:
            put('x');
            put(hex[c >> 4]);
            put(hex[c & 15]);
        }
    };
    for (size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            put(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (i == keep && c == '\n')
                put('\n');
            else
                escaped(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence from here, without overlong forms, surrogates or
        // the C1 controls; 0 when it is none.
        auto next = [&](size_t k) { return i + k < size ? static_cast<unsigned char>(text[i + k]) : 0; };
        auto tail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
        size_t length = 0;
        const unsigned char b1 = next(1);
        if (c == 0xC2 ? b1 >= 0xA0 && b1 <= 0xBF : c > 0xC2 && c <= 0xDF && tail(b1))
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF && tail(b1) && tail(next(2)) && (c != 0xE0 || b1 >= 0xA0) &&
                 (c != 0xED || b1 < 0xA0))
            length = 3;
        else if (c >= 0xF0 && c <= 0xF4 && tail(b1) && tail(next(2)) && tail(next(3)) &&
                 (c != 0xF0 || b1 >= 0x90) && (c != 0xF4 || b1 < 0x90))
            length = 4;
        if (length == 0) {
            escaped(c);
            ++i;
            continue;
        }
        for (size_t k = 0; k < length; ++k) put(text[i + k]);
        i += length;
    }
}
} // namespace

std::string printable(const std::string &text) {
    std::string out;
    escape(text.data(), text.size(), std::string::npos, [&out](char c) { out += c; });
    return out;
}

std::string printable_line(const char *line) {
    const size_t size = std::strlen(line);
    std::string out;
    escape(line, size, size - 1, [&out](char c) { out += c; });
    return out;
}
