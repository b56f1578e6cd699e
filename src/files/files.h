// Reading the files a host loads into the machine, and outside text made safe to print, for every
// host, with or without the window's library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens a regular file for binary reading; a directory or device counts as a file that cannot be
// opened, so that no loader takes its odd length for an image's.
FILE *open_regular_file(const char *path);

// An image as a loader takes it: the file's bytes, or only its length when it is too long for any
// image, so that a huge file is refused without being read.
struct Image {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    const uint8_t *data() const { return bytes.empty() ? nullptr : bytes.data(); }
};
// Reads an opened file as an image and closes it.
Image read_image(FILE *f);

// A file name or other outside text as one harmless line: control characters, bytes that are not
// UTF-8 and backslashes escaped in C's way (\n, \x1B, \\).
std::string printable(const std::string &text);
// A log line so, its closing line feed kept.
std::string printable_line(const char *line);
