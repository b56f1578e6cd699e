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

// The machine's lines in the current log.
struct MachineLines {
    size_t bytes = 0;
    bool full = false;
};
MachineLines machine_lines;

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

void set_log(FILE *f) {
    machine_lines = MachineLines{};
    logfile = f;
}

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
    MachineLines &l = machine_lines;
    const bool failed = logfile == opened_stream && opened.failed;
    if (l.full || failed) return false;
    const size_t size = std::strlen(line);
    if (l.bytes + size > machine_log_limit) {
        l.full = true;
        std::fprintf(logfile, "The machine's log lines have reached %zu bytes: later ones are dropped.\n",
                     machine_log_limit);
        return false;
    }
    l.bytes += size;
    // Written a buffer at a time: a cartridge that floods the log pays for its lines, not for a call
    // per byte.
    char out[512];
    size_t n = 0;
    escape(line, size, size - 1, [&](char c) {
        out[n++] = c;
        if (n == sizeof out) {
            std::fwrite(out, 1, n, logfile);
            n = 0;
        }
    });
    std::fwrite(out, 1, n, logfile);
    return !(logfile == opened_stream && opened.failed);
}

std::string printable(const std::string &text) {
    std::string out;
    escape(text.data(), text.size(), std::string::npos, [&out](char c) { out += c; });
    return out;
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
// The library writes a PCX through a PACKFILE; this one writes to a stream whose errors stay visible.
int pcx_close(void *) { return 0; }
int pcx_getc(void *) { return EOF; }
int pcx_ungetc(int, void *) { return EOF; }
long pcx_fread(void *, long, void *) { return 0; }
int pcx_putc(int c, void *f) { return std::putc(c, static_cast<FILE *>(f)); }
long pcx_fwrite(const void *p, long n, void *f) {
    return static_cast<long>(std::fwrite(p, 1, static_cast<size_t>(n), static_cast<FILE *>(f)));
}
int pcx_fseek(void *, int) { return -1; }
int pcx_feof(void *) { return 0; }
int pcx_ferror(void *f) { return std::ferror(static_cast<FILE *>(f)); }
const PACKFILE_VTABLE pcx_vtable = {pcx_close,  pcx_getc,  pcx_ungetc, pcx_fread, pcx_putc,
                                    pcx_fwrite, pcx_fseek, pcx_feof,   pcx_ferror};
} // namespace

int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette) {
    const WriteResult result = write_file_atomically(path, [bitmap, palette](FILE *f, const char *) {
        PACKFILE *pf = pack_fopen_vtable(&pcx_vtable, f);
        if (!pf) return false;
        const bool saved = save_pcx_pf(pf, bitmap, palette) == 0;
        pack_fclose(pf);
        return saved && !std::ferror(f);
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
