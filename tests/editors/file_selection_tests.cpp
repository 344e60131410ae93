#include "editors/file_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/support/workspace.h"
#include "tests/textui/textui_test_support.h"
#include "textui/screen.h"

namespace {

namespace fs = std::filesystem;
using textui_test::screen_attribute;
using textui_test::screen_text;
using textui_test::trimmed_row;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// What the list window showed at one moment: its 34 name rows, the row of
// the cursor (-1 for none) and the question row.
struct ListView {
    std::vector<std::string> rows;
    int cursor_row = -1;
    std::string question;
};

ListView list_view() {
    ListView view;
    for (int r = 0; r < 34; ++r) {
        std::string cells = screen_text(63, 7 + r, 8);
        view.rows.push_back(cells.substr(0, cells.find_last_not_of(' ') + 1));
        if (screen_attribute(63, 7 + r) == textui::attr::PageHighlight) view.cursor_row = r;
    }
    view.question = screen_text(63, 41, 9);
    return view;
}

// Runs the script; each time it has run out the list is looked at and the
// next of the keys is typed (Esc once they are used up).
struct Session {
    std::string result;
    std::vector<ListView> views;
};

Session run_list(const fs::path& dir, const std::string& extension, const std::string& script,
                 std::vector<uint8_t> keys = {platform::key::Enter}) {
    Session s;
    size_t next = 0;
    textui_test::install(script, [&] {
        s.views.push_back(list_view());
        if (next < keys.size()) platform::pc().queue_key(keys[next++]);
    });
    textui::clear_screen();
    s.result = editors::list_files(extension, dir.string());
    return s;
}

// 100 names, ten each of ten initials (no "I" or "Z"), on disk in lower case.
std::vector<std::string> make_hundred(const fs::path& dir) {
    std::vector<std::string> names;
    const std::string initials = "ABCDEGHKMS";
    for (char initial : initials)
        for (int i = 0; i < 10; ++i) {
            std::string name = std::string(1, initial) + "FILE" + char('0' + i);
            names.push_back(name);
            std::string lower = name;
            for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            touch(dir / (lower + ".wbj"));
        }
    return names;  // already in order
}

TEST(file_selection, the_box_shows_title_and_directory_and_keys_end_the_prompt) {
    test_support::ScratchDirectory dir("volibex-select");
    ASSERT_FALSE(dir.path().empty());
    touch(dir.path() / "ONE.WBJ");
    struct Case {
        const char* script;
        const char* extension;
        const char* result;
    } cases[] = {
        {"<Enter> \"abc\" <Enter>", "WNM", "ABC"},  // no WNM file: the list does not open
        {"\"x1\" <Down>", "WBJ", "X1"},             // any key ends the prompt once a name is typed
        {"\"ab\" <Esc>", "WBJ", ""},
        {"<Enter> <Enter>", "WBJ", "ONE"},         // chosen in the list
        {"<Enter> <Esc> \"q\" <PgUp>", "WBJ", "Q"},  // Esc in the list goes back to the field
        {"<Down> <Up> <Esc>", "WBJ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        textui_test::install(c.script);
        textui::clear_screen();
        EXPECT_EQ(editors::select_file("Object editor file", c.extension, dir.path().string()), c.result);
        EXPECT_EQ(textui::saved_region_count(), 0);
        EXPECT_EQ(screen_attribute(30, 12), 0x07) << "the page below shows again";
    }

    // The title centred on column 37, the directory ending before the field.
    std::string title, directory, legend;
    textui_test::install("", [&] {
        if (!title.empty()) return;
        title = screen_text(37 - 9, 10, 18);
        std::string shown = dir.path().string();
        if (shown.size() > 31) shown = shown.substr(shown.size() - 31);
        shown += "/";
        const int chars = int(shown.size());
        directory = screen_text(33 + chars / 2 - chars, 12, chars);
        EXPECT_EQ(directory, shown);
        legend = trimmed_row(50);
    });
    textui::clear_screen();
    EXPECT_EQ(editors::select_file("Object editor file", "WBJ", dir.path().string()), "");
    EXPECT_EQ(title, "Object editor file");
    EXPECT_EQ(legend, "<Enter>-List files <Esc>-Exit");
}

TEST(file_selection, a_long_directory_shows_its_last_31_characters) {
    test_support::ScratchDirectory dir("volibex-select");
    fs::path deep = dir.path() / "a-directory-with-a-long-name" / "and-another-one";
    fs::create_directories(deep);
    std::string seen;
    textui_test::install("", [&] {
        if (seen.empty()) seen = screen_text(17, 12, 32);
    });
    textui::clear_screen();
    editors::select_file("Video file", "VDO", deep.string());
    // L = 32: the directory runs from column 17 to 48, the field starts at 49.
    EXPECT_EQ(seen, deep.string().substr(deep.string().size() - 31) + "/");
}

TEST(file_selection, the_list_matches_without_case_and_sorts_by_upper_case) {
    test_support::ScratchDirectory dir("volibex-list");
    for (const char* file : {"ba.WBJ", "b_x.wbj", "Ab.Wbj", "zz.txt", "toolongname.wbj", ".hidden.wbj"})
        touch(dir.path() / file);
    fs::create_directory(dir.path() / "dir.wbj");
    Session s = run_list(dir.path(), "WBJ", "<Down> <Down>");
    ASSERT_EQ(s.views.size(), 1u);
    const ListView& v = s.views[0];
    // "_" (95) sorts after the letters in upper case.
    EXPECT_EQ(std::vector<std::string>(v.rows.begin(), v.rows.begin() + 4),
              (std::vector<std::string>{"AB", "BA", "B_X", ""}));
    EXPECT_EQ(v.cursor_row, 2);
    EXPECT_EQ(s.result, "B_X");
    EXPECT_EQ(trimmed_row(50), "\x18\x19 <Enter>-Select <Del>-Delete <Esc>-Exit");

    EXPECT_EQ(run_list(dir.path(), "VDO", "").views.size(), 0u) << "no file: the list does not wait";
}

TEST(file_selection, paging_in_a_list_of_100_names) {
    test_support::ScratchDirectory dir("volibex-list");
    const std::vector<std::string> names = make_hundred(dir.path());
    struct Case {
        const char* script;
        int top;  // the index of the name on the first row
        int cursor_row;
    } cases[] = {
        {"<PgDn>", 0, 33},
        {"<PgDn> <PgDn>", 33, 33},
        {"<PgDn> <PgDn> <PgDn>", 66, 33},
        {"<End>", 66, 33},
        {"<End> <PgUp>", 66, 0},
        {"<End> <PgUp> <PgUp>", 33, 0},
        {"<End> <Down>", 66, 33},
        {"<PgDn> <Down> <Down>", 2, 33},
        {"<PgDn> <Down> <Up>", 1, 32},
        {"<End> <Home>", 0, 0},
        {"<Up>", 0, 0},
        {"\"s\"", 90, 0},
        {"<Down> <Down> \"z\"", 0, 2},  // no name begins with "Z"
        {"<End> \"I\"", 66, 33},
        {"\"H\"", 60, 0},  // a letter, not Up (also 72)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session s = run_list(dir.path(), "WBJ", c.script);
        ASSERT_EQ(s.views.size(), 1u);
        const ListView& v = s.views[0];
        EXPECT_EQ(v.rows[0], names[size_t(c.top)]);
        EXPECT_EQ(v.cursor_row, c.cursor_row);
        const size_t last_shown = std::min<size_t>(size_t(c.top) + 33, names.size() - 1);
        EXPECT_EQ(v.rows[last_shown - size_t(c.top)], names[last_shown]);
        EXPECT_EQ(s.result, names[size_t(c.top + c.cursor_row)]);
    }
}

TEST(file_selection, del_deletes_the_file_and_the_video_companion) {
    test_support::ScratchDirectory dir("volibex-list");
    const fs::path d = dir.path();
    for (const char* file : {"CLIP.VDO", "clip.var", "other.vdo", "OTHER.WBJ", "OTHER.VAR"}) touch(d / file);

    // Declined: nothing goes.
    Session kept = run_list(d, "VDO", "<Del>", {'n', platform::key::Enter});
    ASSERT_EQ(kept.views.size(), 2u);
    EXPECT_EQ(kept.views[0].question, " Delete ?");
    EXPECT_EQ(kept.views[1].question, "         ");
    EXPECT_EQ(kept.result, "CLIP");
    EXPECT_TRUE(fs::exists(d / "CLIP.VDO"));

    Session s = run_list(d, "VDO", "<Del> \"y\"");
    EXPECT_FALSE(fs::exists(d / "CLIP.VDO"));
    EXPECT_FALSE(fs::exists(d / "clip.var"));
    EXPECT_TRUE(fs::exists(d / "other.vdo"));
    ASSERT_EQ(s.views.size(), 1u);
    EXPECT_EQ(s.views[0].rows[0], "OTHER");
    EXPECT_EQ(s.views[0].rows[1], "");
    EXPECT_EQ(s.result, "OTHER");

    // Only names of video files take a companion with them.
    run_list(d, "WBJ", "<Del> \"Y\"");
    EXPECT_FALSE(fs::exists(d / "OTHER.WBJ"));
    EXPECT_TRUE(fs::exists(d / "OTHER.VAR"));

    // The only file: the list waits for one more key, then returns nothing.
    Session last = run_list(d, "VDO", "<Del> \"y\"", {platform::key::Enter});
    EXPECT_FALSE(fs::exists(d / "other.vdo"));
    ASSERT_EQ(last.views.size(), 1u);
    EXPECT_EQ(last.views[0].rows[0], "");
    EXPECT_EQ(last.result, "");
}

TEST(file_selection, deleting_moves_the_window_as_the_list_shrinks) {
    test_support::ScratchDirectory dir("volibex-list");
    const std::vector<std::string> names = make_hundred(dir.path());
    struct Case {
        const char* script;
        const char* deleted;
        int top;
        int cursor_row;
    } cases[] = {
        {"<End> <Del> \"y\"", "SFILE9", 66, 32},        // the last: the cursor goes to the new last
        {"<End> <PgUp> <Del> \"y\"", "HFILE6", 65, 0},  // the window scrolls back one
        {"<Down> <Del> \"y\"", "AFILE1", 0, 1},         // at the top nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> left = names;
        std::erase(left, std::string(c.deleted));
        Session s = run_list(dir.path(), "WBJ", c.script);
        EXPECT_FALSE(fs::exists(dir.path() / (std::string(c.deleted) + ".wbj")));
        std::string lower = c.deleted;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_FALSE(fs::exists(dir.path() / (lower + ".wbj")));
        ASSERT_EQ(s.views.size(), 1u);
        EXPECT_EQ(s.views[0].rows[0], left[size_t(c.top)]);
        EXPECT_EQ(s.views[0].cursor_row, c.cursor_row);
        EXPECT_EQ(s.result, left[size_t(c.top + c.cursor_row)]);
        touch(dir.path() / (lower + ".wbj"));
    }
}

}  // namespace
