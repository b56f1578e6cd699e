// The log file, the BIOS and cartridge files with their log lines, and the files a host writes whole.
#include "host/host.h"

#include "roms/builtin.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

FILE *logfile = stderr;

namespace {
const char log_name[] = "5200.log";

// A file written whole is first written as NAME.wex5200-XXXXXX beside its name. Its writer holds a
// lock on it for as long as it lives, so a file of that name that nobody holds and that has stood
// this many seconds is what a killed run left behind.
const char temp_mark[] = ".wex5200-";
constexpr time_t leftover_age = 10;

// Waits for `fd` to take bytes, a tenth of a second at a time; false once an ending signal has come,
// so that a reader that never reads cannot hold the program past one.
bool wait_for_room(int fd) {
    pollfd p = {fd, POLLOUT, 0};
    for (int wait = 0;; wait = 100) {
        if (poll(&p, 1, wait) > 0) return true;
        if (caught_signal()) {
            errno = EINTR;
            return false;
        }
    }
}

// All of `data` to a descriptor, as a device or pipe takes it; false with errno on a failure.
bool write_straight(int fd, const char *data, size_t size) {
    for (size_t done = 0; done < size;) {
        if (!wait_for_room(fd)) return false;
        const ssize_t n = write(fd, data + done, std::min<size_t>(size - done, PIPE_BUF));
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            errno = ENOSPC;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
    return true;
}

// A character device or a FIFO for writing, without blocking; a FIFO waits for its reader, until a
// signal comes.
int open_straight(const char *path) {
    for (;;) {
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) return fd;
        if (caught_signal()) {
            errno = EINTR;
            return -1;
        }
        poll(nullptr, 0, 50);
    }
}

// How an output's name is written: a device or pipe it is or links to takes the bytes straight;
// anything else is replaced whole, a link too. A block device or socket standing at the name itself
// is refused, since replacing it would remove it.
enum class Output { whole, straight, refused };
Output output_kind(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return Output::whole;
    const bool link = S_ISLNK(st.st_mode);
    if (link && stat(path, &st) != 0) return Output::whole;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return Output::straight;
    return !link && (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) ? Output::refused : Output::whole;
}

// Removes what earlier writes of `path` left behind when their runs were killed or the power was cut:
// files named as this program names its temporary ones, regular, ours, untouched for leftover_age
// seconds and locked by no one.
void remove_leftovers(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + temp_mark;
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    const time_t now = std::time(nullptr);
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, still;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
            st.st_mtime + leftover_age <= now && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd(d), e->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 && still.st_ino == st.st_ino &&
            still.st_dev == st.st_dev)
            unlinkat(dirfd(d), e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

// A new file beside `path` with the permissions a plain new file would get, locked while its
// descriptor (or a copy of it) is open; its descriptor, or -1.
int create_beside(const char *path, std::string &temp) {
    remove_leftovers(path);
    temp = std::string(path) + temp_mark + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        temp.clear();
        return -1;
    }
    flock(fd, LOCK_EX | LOCK_NB);
    const mode_t mask = umask(0); // read back at once
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

// The file open_log made: its stream writes through write_log, so that a failure is seen however
// the line was written.
struct LogFile {
    int fd = -1;
    bool failed = false; // a write failed: the rest is dropped
};
LogFile opened;
FILE *opened_stream;
std::set<std::string> unwritten_said; // the files report_unwritten has named on stderr for this log

ssize_t write_log(void *cookie, const char *data, size_t size) {
    LogFile &log = *static_cast<LogFile *>(cookie);
    if (!log.failed && !write_straight(log.fd, data, size)) {
        log.failed = true;
        std::fprintf(stderr, "wex5200: cannot write %s (%s); its later lines are lost.\n", log_name,
                     std::strerror(errno));
    }
    return static_cast<ssize_t>(size); // taken, written or not: the program goes on without its log
}

int close_log(void *cookie) { return close(static_cast<LogFile *>(cookie)->fd); }

ssize_t write_cookie(void *cookie, const char *data, size_t size) {
    return write_straight(*static_cast<int *>(cookie), data, size) ? static_cast<ssize_t>(size) : 0;
}
int close_cookie(void *cookie) { return close(*static_cast<int *>(cookie)); }

} // namespace

void set_log(FILE *f) {
    logfile = f;
    unwritten_said.clear();
}

void open_log() {
    int fd = -1;
    if (output_kind(log_name) == Output::straight) {
        fd = open_straight(log_name);
    } else {
        std::string temp;
        fd = create_beside(log_name, temp);
        if (fd >= 0 && std::rename(temp.c_str(), log_name) != 0) {
            close(fd);
            std::remove(temp.c_str());
            fd = -1;
        }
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

void report_unwritten(const char *path, const char *consequence) {
    const std::string line = printable(path) + " (" + std::strerror(errno) + ")" + consequence;
    std::fprintf(logfile, "Cannot write %s\n", line.c_str());
    std::fflush(logfile);
    const bool lost = logfile == opened_stream ? opened.failed : logfile != stderr && std::ferror(logfile);
    if (lost && unwritten_said.insert(path).second)
        std::fprintf(stderr, "wex5200: cannot write %s\n", line.c_str());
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
    const Output kind = path_ == "-" ? Output::straight : output_kind(path);
    if (kind == Output::refused) {
        errno = ENOTSUP;
        return;
    }
    if (kind == Output::straight) {
        straight_ = path_ == "-" ? fcntl(1, F_DUPFD_CLOEXEC, 3) : open_straight(path);
        if (straight_ < 0) return;
        start_ = lseek(straight_, 0, SEEK_CUR);
        file_ = fopencookie(&straight_, "w", {nullptr, write_cookie, nullptr, close_cookie});
        if (!file_) {
            const int error = errno;
            close(straight_);
            errno = error;
        }
        return;
    }
    const int fd = create_beside(path, temp_);
    if (fd < 0) return;
    lock_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        close(fd);
        remove_temp();
        errno = error;
    }
}

void PendingFile::remove_temp() {
    if (temp_.empty()) return;
    std::remove(temp_.c_str());
    temp_.clear();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
}

bool PendingFile::overwrite_start(const void *bytes, size_t size) {
    if (!file_ || std::fflush(file_) != 0) return false;
    if (straight_ < 0)
        return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file_) == size;
    // Only a regular file given as the standard output can be written again where it started.
    struct stat st;
    if (start_ < 0 || fstat(straight_, &st) != 0 || !S_ISREG(st.st_mode) ||
        (fcntl(straight_, F_GETFL) & O_APPEND))
        return true;
    return pwrite(straight_, bytes, size, start_) == static_cast<ssize_t>(size);
}

WriteResult PendingFile::finish(bool written) {
    if (!file_) return WriteResult::cannot_create;
    int error = 0;
    auto check = [&error](bool ok) {
        if (!ok && !error) error = errno ? errno : EIO;
    };
    check(written);
    check(std::fflush(file_) == 0);
    if (straight_ < 0) check(fsync(fileno(file_)) == 0);
    check(std::fclose(file_) == 0);
    file_ = nullptr;
    if (!error) return WriteResult::written;
    remove_temp();
    errno = error;
    return WriteResult::cannot_write;
}

WriteResult PendingFile::place() {
    if (temp_.empty()) return WriteResult::written;
    const bool renamed = std::rename(temp_.c_str(), path_.c_str()) == 0;
    const int error = errno;
    if (renamed) temp_.clear();
    remove_temp();
    errno = error;
    return renamed ? WriteResult::written : WriteResult::cannot_write;
}

WriteResult PendingFile::commit(bool written) {
    const WriteResult finished = finish(written);
    return finished == WriteResult::written ? place() : finished;
}

void PendingFile::discard() {
    const int error = errno;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    remove_temp();
    errno = error;
}

WriteResult write_file_atomically(const char *path, const std::function<bool(FILE *)> &write) {
    PendingFile file(path);
    if (!file.stream()) return WriteResult::cannot_create;
    errno = 0;
    return file.commit(write(file.stream()));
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
    return write_file_atomically(
        path, [&bytes](FILE *f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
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

bool write_pcx(FILE *f, BITMAP *bitmap, const RGB *palette, const uint32_t *rgb) {
    Bytes pcx;
    PACKFILE *pf = pack_fopen_vtable(&pcx_vtable, &pcx);
    if (!pf) return false;
    const bool saved = save_pcx_pf(pf, bitmap, palette) == 0;
    pack_fclose(pf);
    if (!saved || pcx.size() <= pcx_palette_size || pcx[pcx.size() - pcx_palette_size - 1] != 12)
        return false;
    if (rgb) {
        uint8_t *out = pcx.data() + pcx.size() - pcx_palette_size;
        for (int n = 0; n < 256; ++n, out += 3) {
            out[0] = static_cast<uint8_t>(rgb[n] >> 16);
            out[1] = static_cast<uint8_t>(rgb[n] >> 8);
            out[2] = static_cast<uint8_t>(rgb[n]);
        }
    }
    return std::fwrite(pcx.data(), 1, pcx.size(), f) == pcx.size();
}

int save_pcx_file(const char *path, BITMAP *bitmap, const RGB *palette, const uint32_t *rgb) {
    const WriteResult result =
        write_file_atomically(path, [&](FILE *f) { return write_pcx(f, bitmap, palette, rgb); });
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
