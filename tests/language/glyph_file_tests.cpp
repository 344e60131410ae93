#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/workspace.h"
#include "language/glyph_file.h"
#include "platform/host_files.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using namespace language;

// Each test works in a fresh start directory of its own.
class glyph_file : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        directory = scratch.path();
    }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    static std::string text_of(const GlyphTable& table, char c) {
        const GlyphSlot& slot = table.slots[static_cast<unsigned char>(c) - 32];
        return slot.text ? slot.text.get() : "";
    }

    test_support::ScratchDirectory scratch{"volibex_glyphs_"};
    fs::path directory;
    GlyphTable table;
};

TEST_F(glyph_file, missing_file_fails_with_every_slot_empty) {
    EXPECT_FALSE(load_glyphs(table, directory.string()));
    for (const GlyphSlot& slot : table.slots) EXPECT_FALSE(slot.tokens);
}

TEST_F(glyph_file, loads_glyph_lines_up_to_the_end_of_the_file) {
    // The last line is a glyph line with no line break after it.
    write("volibex.fnf", "A 0 x=1\r\n! 1 PLOT 2\nB 2 4");
    ASSERT_TRUE(load_glyphs(table, directory.string()));
    EXPECT_EQ(text_of(table, 'A'), "A 0 X=1");  // the whole line, lexed in place
    ASSERT_NE(table.glyph('A'), nullptr);
    EXPECT_EQ(table.glyph('A')->kind(0), 'A');  // the first token is the character itself
    EXPECT_EQ(table.glyph('A')->number(1), 0.0f);
    ASSERT_NE(table.glyph('B'), nullptr);
    EXPECT_EQ(table.glyph('B')->number(2), 4.0f);
    ASSERT_NE(table.glyph('!'), nullptr);
    EXPECT_EQ(table.glyph('C'), nullptr);
    EXPECT_EQ(table.glyph(' '), nullptr);
    EXPECT_EQ(table.glyph('a'), nullptr);
}

TEST_F(glyph_file, first_definition_of_a_character_wins) {
    write("VOLIBEX.FNF", "A 1 first\nA 2 second\n");
    ASSERT_TRUE(load_glyphs(table, directory.string()));
    EXPECT_EQ(text_of(table, 'A'), "A 1 first");
}

TEST_F(glyph_file, a_line_that_is_no_glyph_line_ends_the_list) {
    const char* enders[] = {"a 1 lower case", "A1 no blank", "A X no digit", "", "  indented", "` 1 past _"};
    for (const char* ender : enders) {
        SCOPED_TRACE(ender);
        write("VOLIBEX.FNF", std::string("A 1 a\n") + ender + "\nB 1 b\n");
        ASSERT_TRUE(load_glyphs(table, directory.string()));
        EXPECT_NE(table.glyph('A'), nullptr);
        EXPECT_EQ(table.glyph('B'), nullptr);
    }
}

TEST_F(glyph_file, reloading_empties_the_table_first) {
    write("VOLIBEX.FNF", "A 1 a\n");
    ASSERT_TRUE(load_glyphs(table, directory.string()));
    write("VOLIBEX.FNF", "B 1 b\n");
    ASSERT_TRUE(load_glyphs(table, directory.string()));
    EXPECT_EQ(table.glyph('A'), nullptr);
    EXPECT_NE(table.glyph('B'), nullptr);
}

TEST_F(glyph_file, long_lines_keep_their_first_255_characters) {
    std::string line = "_ 1 " + std::string(300, 'X');
    write("VOLIBEX.FNF", line + "\nA 1 a\n");
    ASSERT_TRUE(load_glyphs(table, directory.string()));
    EXPECT_EQ(text_of(table, '_').size(), 255u);
    EXPECT_NE(table.glyph('A'), nullptr);  // the rest of the long line is no line of its own
}

TEST_F(glyph_file, workspace_without_glyph_file_reports_it) {
    fs::copy_file(fs::path(cli::share_directory()) / "VOLIBEX.CFG", directory / "VOLIBEX.CFG");
    fs::copy_file(fs::path(cli::share_directory()) / "VOLIBEX.RGB", directory / "VOLIBEX.RGB");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli::open_workspace(directory.string()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "volibex: * Error - File VOLIBEX.FNF not found\nvolibex: searched in " + directory.string() + "\n");
    write("VOLIBEX.FNF", "A 1 a\n");
    auto workspace = cli::open_workspace(directory.string());
    ASSERT_NE(workspace, nullptr);
    EXPECT_NE(workspace->glyphs.glyph('A'), nullptr);
}

}  // namespace
