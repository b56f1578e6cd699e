// The log file, the BIOS and cartridge files with their log lines, and files written whole.
#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

FILE *logfile = stderr;

bool log_to_file(void *, const char *line) {
    std::fputs(line, logfile);
    return true;
}

int load_bios_file(Machine &m, const char *path) {
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(logfile, "ERROR: Could not open %s - check if it's there!\n", path);
        return 1;
    }
    const Image image = read_image(f);
    return loadROM(m, image.data(), image.size);
}

int load_cartridge_file(Machine &m, const char *path, CartLayout layout) {
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(logfile, "ERROR: Could not open cartridge - check if it's there!\n");
        return 2;
    }
    std::fprintf(logfile, "Loading cartridge %s ...\n", path);
    const Image image = read_image(f);
    return loadCART(m, image.data(), image.size, layout);
}

WriteResult write_file_atomically(const char *path, const std::function<bool(FILE *, const char *)> &write) {
    // The temporary name is a new file of its own, so no file or link already there is written
    // through, and the rename replaces whatever stands at `path` only once the new file is whole.
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!f) {
        if (fd >= 0) {
            close(fd);
            std::remove(temp.c_str());
        }
        return WriteResult::cannot_create;
    }
    mode_t mask = umask(0); // read back at once: the permissions a plain new file would get
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool written = write(f, temp.c_str());
    written = std::fflush(f) == 0 && fsync(fd) == 0 && written;
    written = std::fclose(f) == 0 && written;
    if (!written || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return WriteResult::cannot_write;
    }
    return WriteResult::written;
}

void load_or_exit(int status, const char *path) {
    if (status == 0) return;
    const char *cause = status == 1   ? "cannot be opened or is not a 2048-byte BIOS image"
                        : status == 2 ? "cannot be opened"
                        : status == 4 ? "is not 4, 8, 16 or 32 KB long"
                                      : "cannot be loaded";
    std::fprintf(stderr, "wex5200: %s %s (see 5200.log)\n", path, cause);
    std::fflush(logfile);
    std::exit(status);
}
