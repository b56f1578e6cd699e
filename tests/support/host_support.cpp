/*
 * Both classes redirect the shared logfile while they live and restore the earlier one when
 * destroyed, so nested objects must end in reverse order.
 */
#include "support/host_support.h"

namespace wex_test {

LogFileCapture::LogFileCapture() : previous_(logfile), file_(std::tmpfile()) { set_log(file_); }

LogFileCapture::~LogFileCapture() {
    set_log(previous_);
    std::fclose(file_);
}

std::string LogFileCapture::text() {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::string s(static_cast<size_t>(end), '\0');
    std::rewind(file_);
    size_t got = std::fread(s.data(), 1, s.size(), file_);
    s.resize(got);
    // Back to the end, so that later logging appends after what was read.
    std::fseek(file_, 0, SEEK_END);
    return s;
}

void LogFileCapture::clear() {
    std::fclose(file_);
    file_ = std::tmpfile();
    set_log(file_);
}

ProgramLog::ProgramLog(const std::filesystem::path &dir)
    : previous_(logfile), previous_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
    open_log();
}

ProgramLog::~ProgramLog() {
    // The earlier log and stderr are not this object's to close.
    if (logfile != previous_ && logfile != stderr) std::fclose(logfile);
    set_log(previous_);
    std::filesystem::current_path(previous_dir_);
}

} // namespace wex_test
