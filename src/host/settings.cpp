// The window's settings and their file. The file is read and rewritten line by line: a rewrite
// replaces only the values that changed and adds the entries that are missing, so the player's
// comments, spacing and entries of their own stay exactly as they were.
#include "host/host.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

const char settings_file[] = "wex5200.cfg";

Settings settings;

namespace {
constexpr const char *controller_values[] = {"keyboard", "joystick", "mouse"};
constexpr const char *mode_values[] = {"normal", "debug"};
constexpr const char *sound_values[] = {"off", "on"};
constexpr const char *throttle_values[] = {"none", "60", "30"};
constexpr const char *video_values[] = {"normal", "scanlines"};
constexpr const char *yes_no[] = {"no", "yes"};
constexpr const char *screenshot_values[] = {"png", "pcx"};

// An entry of [settings]: a choice among named values, or a number from `least` to `most`. get()
// gives the setting now as the index of its value or as the number; set() takes one back.
struct Entry {
    const char *name, *hint;
    const char *const *values;
    int count, least, most;
    int (*get)();
    void (*set)(int);
};
template <size_t N>
constexpr Entry choice(const char *name, const char *hint, const char *const (&values)[N], int (*get)(),
                       void (*set)(int)) {
    return {name, hint, values, static_cast<int>(N), 0, 0, get, set};
}
constexpr Entry number(const char *name, const char *hint, int least, int most, int (*get)(),
                       void (*set)(int)) {
    return {name, hint, nullptr, 0, least, most, get, set};
}

// clang-format off
const Entry entries[] = {
    choice("controller", "keyboard, joystick or mouse", controller_values,
           [] { return settings.controller; }, [](int v) { settings.controller = v; }),
    choice("mode", "normal or debug", mode_values,
           [] { return settings.debug_mode ? 1 : 0; }, [](int v) { settings.debug_mode = v; }),
    choice("sound", "on or off", sound_values,
           [] { return settings.sound_on ? 1 : 0; }, [](int v) { settings.sound_on = v; }),
    number("volume", "the menu's slider, 0-63", 0, 63,
           [] { return settings.volume / volume_step; }, [](int v) { settings.volume = v * volume_step; }),
    choice("throttle", "none, 60 or 30", throttle_values,
           [] { return settings.throttle == 0 ? 0 : settings.throttle == 2 ? 2 : 1; },
           [](int v) { settings.throttle = v; }),
    choice("video", "normal or scanlines", video_values,
           [] { return settings.scanlines ? 1 : 0; }, [](int v) { settings.scanlines = v; }),
    choice("model", "standard or console, the menu's Model", model_names,
           [] { return static_cast<int>(settings.model); }, [](int v) { settings.model = static_cast<Model>(v); }),
    number("scale", "the window, 1-4 times 320 x 240", 1, max_window_scale,
           [] { return settings.scale; }, [](int v) { settings.scale = v; }),
    choice("fullscreen", "yes or no", yes_no,
           [] { return settings.fullscreen ? 1 : 0; }, [](int v) { settings.fullscreen = v; }),
    number("sound_margin", "ms of sound kept ahead for late frames, 0-100", 0, max_sound_margin,
           [] { return settings.sound_margin; }, [](int v) { settings.sound_margin = v; }),
    number("alsa_fragsize", "frames in each period of the ALSA output, 32-8192", min_alsa_fragsize,
           max_alsa_fragsize, [] { return settings.alsa_fragsize; }, [](int v) { settings.alsa_fragsize = v; }),
    number("alsa_numfrags", "periods in the ALSA output's buffer, 2-16", min_alsa_numfrags,
           max_alsa_numfrags, [] { return settings.alsa_numfrags; }, [](int v) { settings.alsa_numfrags = v; }),
    choice("pause_on_focus_loss", "yes or no: the game pauses while another window has the keyboard", yes_no,
           [] { return settings.pause_on_focus_loss ? 1 : 0; }, [](int v) { settings.pause_on_focus_loss = v; }),
    choice("screenshot", "png or pcx, the format of F12's numbered screenshots", screenshot_values,
           [] { return static_cast<int>(settings.screenshot); },
           [](int v) { settings.screenshot = static_cast<ScreenshotFormat>(v); }),
};
// clang-format on

std::string value_text(const Entry &e, int value) {
    return e.values ? e.values[value] : std::to_string(value);
}

constexpr const char *keypad_names[keypad_keys] = {"0", "1", "2",    "3",    "4",     "5",     "6",    "7",
                                                   "8", "9", "star", "hash", "start", "pause", "reset"};
constexpr const char *controller_sections[2] = {"controller1", "controller2"};

// Every key a controller has, with its name in the file.
template <typename Visit> void each_key(ControllerKeys &keys, Visit visit) {
    visit("up", keys.up);
    visit("down", keys.down);
    visit("left", keys.left);
    visit("right", keys.right);
    visit("fire", keys.fire);
    visit("top", keys.top);
    for (int n = 0; n < keypad_keys; ++n) visit(keypad_names[n], keys.keypad[n]);
}

const char header[] = "# wex5200's settings: the menu's choices, the window's view, the sound's way out\n"
                      "# and the keyboard controllers' keys. Key names are the library's key constants\n"
                      "# without KEY_ (UP, SPACE, A, 1, F1, ...), or none. A ; starts a comment after\n"
                      "# a value.\n";
// New entries' comments start in this column, as in the documentation's example.
constexpr size_t hint_column = 25;

// Section and entry names are matched without regard to case, as the library's own reader did.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The file's text with the places of its sections and entries: "[section]" lines, "name = value"
// lines where a ; starts a comment, and lines starting with # or ; that are comments of their own.
class SettingsText {
  public:
    explicit SettingsText(std::string text) : text_(std::move(text)) {
        if (!text_.empty() && text_.back() != '\n') text_ += '\n';
        parse();
    }

    // The value of `name` in `section`, without its comment or the spaces around it.
    std::optional<std::string> get(std::string_view section, std::string_view name) const {
        const Found *f = find(section, name);
        if (!f) return std::nullopt;
        return text_.substr(f->value, f->value_end - f->value);
    }

    // The value takes the old one's place, its comment kept in its column; a missing entry is added
    // at the end of its section, or of a new section at the end of the file.
    void set(const std::string &section, const std::string &name, const std::string &value,
             const char *hint = nullptr) {
        if (const Found *f = find(section, name)) {
            const size_t old_width = f->value_end - f->value;
            if (text_.compare(f->value, old_width, value) == 0) return;
            // "scale =" with no value yet gets its space.
            std::string with = old_width == 0 && text_[f->value - 1] == '=' ? " " + value : value;
            size_t to = f->value_end;
            if (f->comment != std::string::npos) {
                // The comment stays in its column where the value fits, and as near as it was.
                const size_t room = f->comment - f->value, gap = f->comment - f->value_end;
                with.append(room > with.size() ? room - with.size() : std::min<size_t>(gap, 1), ' ');
                to = f->comment;
            }
            edits_.push_back({f->value, to, with});
            return;
        }
        std::string line = name + " = " + value;
        if (hint)
            line.append(line.size() < hint_column ? hint_column - line.size() : 1, ' ')
                .append("; ")
                .append(hint);
        line += '\n';
        for (const Section &s : sections_)
            if (same_name(s.name, section)) {
                edits_.push_back({s.end, s.end, line});
                return;
            }
        for (auto &[added, lines] : added_)
            if (same_name(added, section)) {
                lines += line;
                return;
            }
        added_.emplace_back(section, line);
    }

    // The text with every change made; changed() says whether there were any.
    std::string result() const {
        // From the end backwards, so that each edit's place is still where it was found; of the lines
        // added at one place, the last first, so that they keep their order.
        std::vector<Edit> edits(edits_.rbegin(), edits_.rend());
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit &a, const Edit &b) { return a.from > b.from; });
        std::string out = text_;
        for (const Edit &e : edits) out.replace(e.from, e.to - e.from, e.text);
        for (const auto &[section, lines] : added_)
            out += (out.empty() ? "[" : "\n[") + section + "]\n" + lines;
        return out;
    }
    bool changed() const { return !edits_.empty() || !added_.empty(); }

  private:
    struct Found {
        std::string section, name;
        size_t value, value_end, comment; // comment is npos when the line has none
    };
    struct Section {
        std::string name;
        size_t end; // just after its last entry's line: where new entries go
    };
    struct Edit {
        size_t from, to;
        std::string text;
    };

    const Found *find(std::string_view section, std::string_view name) const {
        for (const Found &f : found_)
            if (same_name(f.section, section) && same_name(f.name, name)) return &f;
        return nullptr;
    }

    // Skips spaces and tabs from `p`, up to `end`.
    size_t skip_blanks(size_t p, size_t end) const {
        while (p < end && blank(text_[p])) ++p;
        return p;
    }

    void parse() {
        std::string section;
        for (size_t begin = 0, next; begin < text_.size(); begin = next) {
            next = text_.find('\n', begin) + 1; // the text ends in a line feed
            size_t end = next - 1;
            if (end > begin && text_[end - 1] == '\r') --end;
            size_t p = skip_blanks(begin, end);
            if (p == end || text_[p] == '#' || text_[p] == ';') continue;
            if (text_[p] == '[') {
                const size_t close = text_.find(']', p);
                if (close >= end) continue;
                size_t b = close;
                p = skip_blanks(p + 1, close);
                while (b > p && blank(text_[b - 1])) --b;
                section = text_.substr(p, b - p);
                sections_.push_back({section, next});
                continue;
            }
            const size_t name = p;
            while (p < end && !blank(text_[p]) && text_[p] != '=') ++p;
            const size_t name_end = p;
            p = skip_blanks(p, end);
            if (name_end == name || p == end || text_[p] != '=') continue;
            p = skip_blanks(p + 1, end);
            size_t comment = text_.find(';', p);
            if (comment >= end) comment = std::string::npos;
            size_t value_end = comment == std::string::npos ? end : comment;
            while (value_end > p && blank(text_[value_end - 1])) --value_end;
            found_.push_back({section, text_.substr(name, name_end - name), p, value_end, comment});
            if (!sections_.empty() && same_name(sections_.back().name, section)) sections_.back().end = next;
        }
    }

    std::string text_;
    std::vector<Found> found_;
    std::vector<Section> sections_;
    std::vector<Edit> edits_;
    std::vector<std::pair<std::string, std::string>> added_; // new sections and their lines
};
} // namespace

namespace {
// A larger file is no settings file: it is neither read nor written.
constexpr size_t largest_settings_file = 1 << 20;

// What stands at the settings file's name: nothing, a text to read, or something to leave alone.
struct FileText {
    enum { absent, text, refused } state;
    std::string bytes, why;
};

FileText load(const char *path) {
    errno = 0;
    FILE *f = open_regular_file(path);
    if (!f) {
        // A link to nothing counts as nothing: it is replaced, not written through.
        if (errno == ENOENT) return {FileText::absent, "", ""};
        return {FileText::refused, "", errno ? std::strerror(errno) : "it is not a regular file"};
    }
    const Image image = read_image(f);
    if (image.size > largest_settings_file) return {FileText::refused, "", "it is larger than 1 MiB"};
    return {FileText::text, std::string(image.bytes.begin(), image.bytes.end()), ""};
}

// Said once for each file, on the standard error stream and in the log.
void refuse(const char *path, const std::string &why) {
    static std::string said;
    if (said == path) return;
    said = path;
    const std::string name = printable(path);
    std::fprintf(stderr,
                 "wex5200: %s is not used (%s): the settings are not read from it or kept in it, and it is "
                 "left as it is.\n",
                 name.c_str(), why.c_str());
    std::fprintf(logfile, "%s is not used (%s): the settings are not read from it or kept in it.\n",
                 name.c_str(), why.c_str());
}

void report(const char *section, const char *name, const std::string &value, const std::string &kept) {
    std::string text = "["; // appended: GCC 12 warns wrongly (-Wrestrict) of a literal plus a temporary
    text += printable(section) + "] " + printable(name) + " = " + printable(value) +
            " cannot be used; keeping " + kept;
    std::fprintf(stderr, "wex5200: %s: %s\n", settings_file, text.c_str());
    std::fprintf(logfile, "%s: %s\n", settings_file, text.c_str());
}

void read_entry(const SettingsText &text, const Entry &e) {
    const std::optional<std::string> value = text.get("settings", e.name);
    if (!value) return;
    if (e.values) {
        for (int i = 0; i < e.count; ++i)
            if (*value == e.values[i]) return e.set(i);
    } else {
        char *end = nullptr;
        const long n = std::strtol(value->c_str(), &end, 10);
        if (!value->empty() && *end == '\0' && n >= e.least && n <= e.most) return e.set(static_cast<int>(n));
    }
    report("settings", e.name, *value, value_text(e, e.get()));
}

void read_key(const SettingsText &text, const char *section, const char *name, int &scancode) {
    const std::optional<std::string> value = text.get(section, name);
    if (!value) return;
    if (*value == "none") {
        scancode = 0;
    } else if (const KeyName *k = key_by_name(*value)) {
        scancode = k->scancode;
    } else {
        const char *kept = key_name(scancode);
        report(section, name, *value, kept ? kept : "none");
    }
}
} // namespace

void read_settings(const char *path) {
    const FileText file = load(path);
    if (file.state == FileText::refused) refuse(path, file.why);
    if (file.state != FileText::text) return;
    const SettingsText text(file.bytes);
    for (const Entry &e : entries) read_entry(text, e);
    for (int c = 0; c < 2; ++c)
        each_key(settings.keys[c], [&](const char *name, int &scancode) {
            read_key(text, controller_sections[c], name, scancode);
        });
}

bool write_settings(const char *path) {
    // The display's watch writes them too when the display goes, whatever the main thread is doing.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    const FileText file = load(path);
    if (file.state == FileText::refused) {
        refuse(path, file.why);
        return false;
    }
    SettingsText text(file.state == FileText::text ? file.bytes : header);
    for (const Entry &e : entries) text.set("settings", e.name, value_text(e, e.get()), e.hint);
    for (int c = 0; c < 2; ++c)
        each_key(settings.keys[c], [&](const char *name, int &scancode) {
            const char *key = key_name(scancode);
            text.set(controller_sections[c], name, key ? key : "none");
        });
    if (file.state == FileText::text && !text.changed()) return true;
    const std::string bytes = text.result();
    const WriteResult result = write_file_atomically(
        path, [&bytes](FILE *f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
    if (result == WriteResult::written) return true;
    report_unwritten(path, "; the settings are not kept.");
    return false;
}
