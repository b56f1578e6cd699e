// Screen dumps and screenshots: the picture as the console made it, whatever the view's scale.
#include "host/host.h"

#include <png.h>
#include <sys/stat.h>

#include <cctype>
#include <csetjmp>
#include <string>

namespace {
constexpr int picture_w = 320, picture_h = 240;

// Compares the last four characters in lower case, so both shot.png and SHOT.PNG count.
bool ends_in_png(const std::string &path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char &c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

// An indexed PNG whose palette holds the console's colours as the colour table gives them.
bool write_png(FILE *f, BITMAP *picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in any call below jumps back here, where both structs are freed; the stream
    // stays open for the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, picture->w, picture->h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // The table's entries run blue, green, red, so they are turned round for libpng.
    for (int n = 0; n < 256; ++n) palette[n] = {colourtable[n][2], colourtable[n][1], colourtable[n][0]};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // Rows go out as they lie in memory, so the bitmap must hold one palette index a byte.
    for (int y = 0; y < picture->h; ++y) png_write_row(png, picture->line[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

// The name only chooses the format, PNG or else PCX; the bytes go to `f`. The frame is copied over
// host.buffer first, and false comes back when either bitmap is missing.
bool write_screen_dump(FILE *f, const char *path) {
    if (!host.frame_bitmap || !host.buffer) return false;
    blit(host.frame_bitmap, host.buffer, 0, 0, 0, 0, picture_w, picture_h);
    if (!ends_in_png(path)) {
        uint32_t rgb[256];
        for (int n = 0; n < 256; ++n) rgb[n] = colour_rgb(static_cast<uint8_t>(n));
        return write_pcx(f, host.buffer, host.palette, rgb);
    }
    return write_png(f, host.buffer) && !std::ferror(f);
}

int save_screen_dump(const char *path) {
    const WriteResult result =
        write_file_atomically(path, [path](FILE *f) { return write_screen_dump(f, path); });
    return result == WriteResult::written ? 0 : -1;
}

// The lowest number free in this format, so 5200dump-0001.pcx does not stop 5200dump-0001.png. The
// name is not reserved.
std::string next_screenshot_name(ScreenshotFormat format) {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "5200dump-%04d.%s", n,
                      format == ScreenshotFormat::png ? "png" : "pcx");
        struct stat st;
        // A broken link counts as taken, since lstat does not follow it.
        if (lstat(name, &st) != 0) return name;
    }
}
