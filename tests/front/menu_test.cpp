/*
 * Checks the menu's dialog table, dlg_main, against the global settings in both directions. Cases
 * edit the table's flags and slider and read back what apply_menu_settings() makes of them, or
 * fill the settings and let menu_from_settings() mark the table. Both are globals shared by the
 * cases: the fixture puts back the table alone, so a case sets the settings it depends on. Other
 * cases check the closing buttons, the drawn colours and the view keys by calling the table's
 * procedures directly, with no dialog running.
 */
#include "front/front.h"

#include <gtest/gtest.h>

namespace {
// Restores the menu's choices after each case, as they were when the process started.
class Menu : public ::testing::Test {
  protected:
    void SetUp() override { std::copy(std::begin(dlg_main), std::end(dlg_main), saved); }
    void TearDown() override { std::copy(std::begin(saved), std::end(saved), dlg_main); }
    // Selects `entry` the way the library does: the others of its radio group are deselected.
    static void choose(int entry) {
        // The procedure is compared as well as d1, because d1 is a group number only in a radio
        // button; other kinds of object use that field for something else.
        for (DIALOG &d : dlg_main)
            if (d.proc == d_radio_proc && d.d1 == dlg_main[entry].d1) d.flags &= ~D_SELECTED;
        dlg_main[entry].flags |= D_SELECTED;
    }
    DIALOG saved[std::size(dlg_main)];
};

// The settings the menu chooses.
struct Choices {
    int controller;
    bool debug_mode, sound_on;
    int volume, throttle;
    bool scanlines;
    Model model = Model::standard;
    // Compares each member, so a field added to Choices is checked by the tables once derived()
    // fills it too.
    bool operator==(const Choices &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Choices &s) {
    return os << "controller " << s.controller << " debug " << s.debug_mode << " sound " << s.sound_on
              << " volume " << s.volume << " throttle " << s.throttle << " scanlines " << s.scanlines
              << " model " << model_names[static_cast<int>(s.model)];
}

// Runs the menu-to-settings step and copies the result out. The initialiser is positional, so its
// order must stay that of the members of Choices.
Choices derived() {
    apply_menu_settings();
    const Settings &s = settings;
    return {s.controller, s.debug_mode, s.sound_on, s.volume, s.throttle, s.scanlines, s.model};
}

struct Case {
    const char *name;
    // Chosen in this order, so a later entry of the same group replaces an earlier one.
    std::vector<int> chosen;
    int slider;
    Choices expected;
};

// A slider step is worth 4 of volume: 48 gives 192 and the top, 63, gives 252. Throttle is 0 for
// none, 1 for 60 fps and 2 for 30 fps. Rows that name no model expect the standard one.
const Case cases[] = {
    {"defaults", {}, 48, {0, 0, 1, 192, 1, false}},
    {"joystick", {menu_joystick}, 48, {1, 0, 1, 192, 1, false}},
    {"mouse", {menu_mouse}, 48, {2, 0, 1, 192, 1, false}},
    {"mouse then keyboard", {menu_mouse, menu_keyboard}, 48, {0, 0, 1, 192, 1, false}},
    {"debug with scan lines", {menu_debug_mode, menu_scanlines}, 48, {0, 1, 1, 192, 1, true}},
    {"sound off, slider at the top", {menu_sound_off}, 63, {0, 0, 0, 252, 1, false}},
    {"slider at the bottom", {}, 0, {0, 0, 1, 0, 1, false}},
    {"no throttle", {menu_throttle_none}, 48, {0, 0, 1, 192, 0, false}},
    {"30 fps", {menu_throttle_30}, 48, {0, 0, 1, 192, 2, false}},
    {"30 fps then 60 fps", {menu_throttle_30, menu_throttle_60}, 48, {0, 0, 1, 192, 1, false}},
    {"scan lines then normal video", {menu_scanlines, menu_normal_video}, 48, {0, 0, 1, 192, 1, false}},
    {"console model", {menu_model_console}, 48, {0, 0, 1, 192, 1, false, Model::console}},
    {"console then standard", {menu_model_console, menu_model_standard}, 48, {0, 0, 1, 192, 1, false}},
};
} // namespace

TEST_F(Menu, SettingsFollowTheChoices) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting table back before each row; otherwise the sound switched off in one
        // row would still be off in the next.
        TearDown();
        for (int entry : c.chosen) choose(entry);
        dlg_main[menu_volume].d2 = c.slider;
        EXPECT_EQ(derived(), c.expected);
    }
}

TEST_F(Menu, FocusLeftOnASelectedButtonStillCountsAsSelected) {
    choose(menu_joystick);
    // With further bits set beside D_SELECTED, the flags no longer equal it, so this passes only
    // if the selected bit is tested by itself.
    dlg_main[menu_joystick].flags |= D_GOTFOCUS;
    choose(menu_throttle_none);
    dlg_main[menu_throttle_none].flags |= D_GOTFOCUS | D_DIRTY;
    const Choices s = derived();
    EXPECT_EQ(s.controller, 1);
    EXPECT_EQ(s.throttle, 0);
}

TEST_F(Menu, OnlyTheFourButtonsCloseTheMenu) {
    std::vector<int> exits;
    for (size_t i = 0; i < std::size(dlg_main); i++)
        if (dlg_main[i].flags & D_EXIT) exits.push_back(static_cast<int>(i));
    EXPECT_EQ(exits, (std::vector<int>{menu_calibrate, menu_load_rom, menu_ok, menu_quit}));
    // The null procedure ends the table; the drawing loop further down stops on it.
    EXPECT_EQ(dlg_main[std::size(dlg_main) - 1].proc, nullptr);
    // The keys are control codes, the letter's place in the alphabet: Ctrl+C is 3, Ctrl+L 12,
    // Ctrl+O 15 and Ctrl+Q 17.
    const std::pair<int, int> shortcuts[] = {
        {menu_calibrate, 3}, {menu_load_rom, 12}, {menu_ok, 15}, {menu_quit, 17}};
    for (auto [entry, ctrl] : shortcuts) EXPECT_EQ(dlg_main[entry].key, ctrl) << entry;
}

TEST_F(Menu, AModelFromTheCommandLineSelectsItsEntry) {
    // Console comes first, so the second pass has to move the selection back to standard.
    for (Model model : {Model::console, Model::standard}) {
        WindowOptions options;
        ASSERT_EQ(parse_window({"--model", model_names[static_cast<int>(model)]}, options), "");
        ASSERT_TRUE(options.model.has_value());
        settings.model = *options.model;
        menu_from_settings();
        EXPECT_EQ(derived().model, model);
    }
}

TEST_F(Menu, DrawsWhiteOnDarkGreyWithLightGreyButtons) {
    BITMAP *b = create_bitmap_ex(8, 320, 240);
    clear_to_color(b, 0);
    BITMAP *previous = gui_get_screen();
    gui_set_screen(b);
    for (DIALOG *d = dlg_main; d->proc; d++) d->proc(MSG_DRAW, d, 0);
    // The GUI must stop pointing at the bitmap before it is destroyed below.
    gui_set_screen(previous);
    // The bitmap is 8 bits deep, so getpixel gives palette indexes. The box's corner is at (20,
    // 40): one pixel further in is its fill, one pixel out is still the 0 of the clear.
    EXPECT_EQ(getpixel(b, 21, 41), 2) << "inside the box";
    EXPECT_EQ(getpixel(b, 20, 40), 15) << "the box's frame";
    EXPECT_EQ(getpixel(b, 121, 194), 6) << "inside the OK button";
    EXPECT_EQ(getpixel(b, 19, 39), 0) << "outside the dialog";
    destroy_bitmap(b);
}

// The choices the menu shows at start-up come from the settings the file gave, and give them back.
TEST_F(Menu, ChoicesFromTheSettingsGiveTheSettingsBack) {
    // The volumes are multiples of 4, the slider's step, so they survive the round trip: 252
    // becomes 63 and comes back as 252.
    const Choices cases[] = {{0, 0, 1, 192, 1, false},
                             {1, 1, 0, 0, 0, true, Model::console},
                             {2, 0, 1, 252, 2, false},
                             {0, 1, 0, 4, 1, true, Model::console}};
    num_joysticks = 1; // the joystick can be chosen
    for (const Choices &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        settings.controller = c.controller;
        settings.debug_mode = c.debug_mode;
        settings.sound_on = c.sound_on;
        settings.volume = c.volume;
        settings.throttle = c.throttle;
        settings.scanlines = c.scanlines;
        settings.model = c.model;
        menu_from_settings();
        EXPECT_EQ(derived(), c);
        // Indexed by d1, so a group number above 6 needs a larger array. Exactly one button per
        // group shows that the old choice was cleared as well as the new one set.
        int selected_in_group[7] = {};
        for (const DIALOG &d : dlg_main)
            if (d.proc == d_radio_proc && (d.flags & D_SELECTED)) ++selected_in_group[d.d1];
        for (int group : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(selected_in_group[group], 1) << "group " << group;
    }
    num_joysticks = 0;
}

// Alt+1 to Alt+4 and Alt+Enter close the menu for the new view; other keys, and these without Alt,
// are left to the rest of the dialog.
TEST_F(Menu, ViewKeysCloseTheMenuWithTheNewView) {
    DIALOG &keys = dlg_main[menu_view_keys];
    const Settings saved = settings;
    struct Case {
        int shifts, scancode, result, scale;
        bool fullscreen;
    };
    const Case cases[] = {
        {KB_ALT_FLAG, KEY_1, D_CLOSE | D_USED_CHAR, 1, false},
        {KB_ALT_FLAG, KEY_4, D_CLOSE | D_USED_CHAR, 4, false},
        {KB_ALT_FLAG, KEY_5, D_O_K, 2, false},
        {0, KEY_3, D_O_K, 2, false},
        {KB_ALT_FLAG, KEY_ENTER, D_CLOSE | D_USED_CHAR, 2, true},
        {0, KEY_ENTER, D_O_K, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scancode);
        // Scale 2 is the result of no accepted key in the table, so a key that is refused must
        // leave it at 2, while Alt+1 and Alt+4 visibly change it.
        settings.scale = 2;
        settings.fullscreen = false;
        key_shifts = c.shifts;
        // The key code carries the scancode in its high byte; the character byte is left 0, so the
        // scancode and key_shifts alone decide.
        EXPECT_EQ(keys.proc(MSG_XCHAR, &keys, c.scancode << 8), c.result);
        EXPECT_EQ(keys.proc(MSG_CHAR, &keys, c.scancode << 8), D_O_K) << "only the keys no object took";
        EXPECT_EQ(settings.scale, c.scale);
        EXPECT_EQ(settings.fullscreen, c.fullscreen);
    }
    key_shifts = 0;
    settings = saved;
}
