// The log file, the BIOS and cartridge files with their log lines, and the files a host writes whole.
#include "host/host.h"

#include "roms/builtin.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

FILE *logfile = stderr;

namespace {
const char log_name[] = "5200.log";

// The file open_log made: its stream writes through write_log, so that a failure is seen however
// the line was written.
struct LogFile {
    int fd = -1;
    bool failed = false; // a write failed: the rest is dropped
};
LogFile opened;
FILE *opened_stream;

ssize_t write_log(void *cookie, const char *data, size_t size) {
    LogFile &log = *static_cast<LogFile *>(cookie);
    for (size_t done = 0; !log.failed && done < size;) {
        const ssize_t n = write(log.fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            log.failed = true;
            std::fprintf(stderr, "wex5200: cannot write %s (%s); its later lines are lost.\n", log_name,
                         std::strerror(n < 0 ? errno : ENOSPC));
        }
    }
    return static_cast<ssize_t>(size); // taken, written or not: the program goes on without its log
}

int close_log(void *cookie) { return close(static_cast<LogFile *>(cookie)->fd); }

// A new file beside `path` with the permissions a plain new file would get; its descriptor, or -1.
int create_beside(const char *path, std::string &temp) {
    temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    const mode_t mask = umask(0); // read back at once
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

} // namespace

void set_log(FILE *f) { logfile = f; }

void open_log() {
    std::string temp;
    int fd = create_beside(log_name, temp);
    if (fd >= 0 && std::rename(temp.c_str(), log_name) != 0) {
        close(fd);
        std::remove(temp.c_str());
        fd = -1;
    }
    FILE *f = nullptr;
    if (fd >= 0) {
        opened = {fd, false};
        f = fopencookie(&opened, "w", {nullptr, write_log, nullptr, close_log});
        if (!f) close(fd);
    }
    if (!f) {
        std::fprintf(stderr, "Cannot create %s; logging to the standard error stream.\n", log_name);
        set_log(stderr);
        return;
    }
    setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    opened_stream = f;
    set_log(f);
}

bool log_to_file(void *, const char *line) {
    auto failed = [] { return logfile == opened_stream && opened.failed; };
    if (failed()) return false;
    std::fputs(printable_line(line).c_str(), logfile);
    return !failed();
}

int load_bios_file(Machine &m, const char *path) {
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(logfile, "ERROR: Could not open %s - check if it's there!\n", printable(path).c_str());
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
    std::fprintf(logfile, "Loading cartridge %s ...\n", printable(path).c_str());
    const Image image = read_image(f);
    return loadCART(m, image.data(), image.size, layout);
}

PendingFile::PendingFile(const char *path) : path_(path) {
    const int fd = create_beside(path, temp_);
    if (fd < 0) return;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        close(fd);
        std::remove(temp_.c_str());
        errno = error;
    }
}

WriteResult PendingFile::commit(bool written) {
    if (!file_) return WriteResult::cannot_create;
    int error = 0;
    auto check = [&error](bool ok) {
        if (!ok && !error) error = errno ? errno : EIO;
    };
    check(written);
    check(std::fflush(file_) == 0);
    check(fsync(fileno(file_)) == 0);
    check(std::fclose(file_) == 0);
    file_ = nullptr;
    if (!error) check(std::rename(temp_.c_str(), path_.c_str()) == 0);
    if (!error) return WriteResult::written;
    std::remove(temp_.c_str());
    errno = error;
    return WriteResult::cannot_write;
}

void PendingFile::discard() {
    if (!file_) return;
    const int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temp_.c_str());
    errno = error;
}

WriteResult write_file_atomically(const char *path, const std::function<bool(FILE *, const char *)> &write) {
    PendingFile file(path);
    if (!file.stream()) return WriteResult::cannot_create;
    errno = 0;
    return file.commit(write(file.stream(), file.temp_path()));
}

WriteResult write_through_memory(const char *path, const std::string &start,
                                 const std::function<void(const char *)> &write) {
    const int fd = memfd_create("wex5200", MFD_CLOEXEC);
    if (fd < 0) return WriteResult::cannot_create;
    bool ok = true;
    for (size_t done = 0; ok && done < start.size();) {
        const ssize_t n = ::write(fd, start.data() + done, start.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (ok) write(("/proc/self/fd/" + std::to_string(fd)).c_str());
    std::vector<char> bytes;
    char chunk[4096];
    ssize_t n = -1;
    if (ok && lseek(fd, 0, SEEK_SET) == 0)
        while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const int error = n == 0 ? EIO : errno; // nothing written is a failed write
    close(fd);
    if (n != 0 || bytes.empty()) {
        errno = error;
        return WriteResult::cannot_write;
    }
    return write_file_atomically(path, [&bytes](FILE *f, const char *) {
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

namespace {
// The library writes a PCX through a PACKFILE; this one collects it in memory, so that its palette
// can be put right before a byte reaches the file.
using Bytes = std::vector<uint8_t>;
int pcx_close(void *) { return 0; }
int pcx_getc(void *) { return EOF; }
int pcx_ungetc(int, void *) { return EOF; }
long pcx_fread(void *, long, void *) { return 0; }
int pcx_putc(int c, void *out) {
    static_cast<Bytes *>(out)->push_back(static_cast<uint8_t>(c));
    return c;
}
long pcx_fwrite(const void *p, long n, void *out) {
    const auto *bytes = static_cast<const uint8_t *>(p);
    static_cast<Bytes *>(out)->insert(static_cast<Bytes *>(out)->end(), bytes, bytes + n);
    return n;
}
int pcx_fseek(void *, int) { return -1; }
int pcx_feof(void *) { return 0; }
int pcx_ferror(void *) { return 0; }
const PACKFILE_VTABLE pcx_vtable = {pcx_close,  pcx_getc,  pcx_ungetc, pcx_fread, pcx_putc,
                                    pcx_fwrite, pcx_fseek, pcx_feof,   pcx_ferror};
// A 256-colour PCX file ends in the byte 12 and its palette, three bytes a colour.
constexpr size_t pcx_palette_size = 3 * 256;
} // namespace

int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette, const uint32_t *rgb) {
    Bytes pcx;
    PACKFILE *pf = pack_fopen_vtable(&pcx_vtable, &pcx);
    if (!pf) return -1;
    const bool saved = save_pcx_pf(pf, bitmap, palette) == 0;
    pack_fclose(pf);
    if (!saved || pcx.size() <= pcx_palette_size || pcx[pcx.size() - pcx_palette_size - 1] != 12) return -1;
    if (rgb) {
        uint8_t *out = pcx.data() + pcx.size() - pcx_palette_size;
        for (int n = 0; n < 256; ++n, out += 3) {
            out[0] = static_cast<uint8_t>(rgb[n] >> 16);
            out[1] = static_cast<uint8_t>(rgb[n] >> 8);
            out[2] = static_cast<uint8_t>(rgb[n]);
        }
    }
    const WriteResult result = write_file_atomically(path, [&pcx](FILE *f, const char *) {
        return std::fwrite(pcx.data(), 1, pcx.size(), f) == pcx.size();
    });
    return result == WriteResult::written ? 0 : -1;
}

const char *bios_path(const char *path) {
    if (path && *path) return path;
    struct stat st;
    // Anything of that name counts, a broken link or a folder too, so that it is reported, not passed over.
    return lstat("5200.bin", &st) == 0 ? "5200.bin" : nullptr;
}

int load_bios(Machine &m, const char *path) {
    if (const char *file = bios_path(path)) return load_bios_file(m, file);
    std::fprintf(logfile, "No 5200.bin here: using the built-in BIOS.\n");
    return loadROM(m, builtin_bios, sizeof builtin_bios);
}

const char *load_failure(int status, const char *path) {
    if (FILE *f = open_regular_file(path))
        std::fclose(f);
    else
        return "cannot be opened";
    return status == 1   ? "is not a 2048-byte BIOS image"
           : status == 4 ? "is not 4, 8, 16 or 32 KB long"
                         : "cannot be loaded";
}

void load_or_exit(int status, const char *path) {
    if (status == 0) return;
    std::fprintf(stderr, "wex5200: %s %s (see 5200.log)\n", printable(path).c_str(),
                 load_failure(status, path));
    std::fflush(logfile);
    std::exit(status);
}
