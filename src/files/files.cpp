#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
