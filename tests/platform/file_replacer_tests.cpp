#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/workspace.h"

namespace {

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

ino_t inode_of(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Frame after frame the file holds the last content whole, the two
// versions take turns (no new file, so no blocks freed), a stale kept
// version from a killed run is dealt with, and the spare goes at the end.
TEST(file_replacer, replaces_frame_after_frame_with_two_files_and_leaves_only_the_target) {
    test_support::ScratchDirectory scratch("replacer");
    ASSERT_FALSE(scratch.path().empty());
    const auto target = scratch.path() / "volibex.var";
    std::ofstream(scratch.path() / "volibex.var.old") << "left by a killed run";
    std::set<ino_t> inodes;
    {
        platform::FileReplacer file(target.string());
        for (int frame = 0; frame < 6; ++frame) {
            const std::vector<uint8_t> content(100, uint8_t('a' + frame));
            ASSERT_TRUE(file.replace(content, platform::Durability::System)) << frame;
            EXPECT_EQ(read_bytes(target), content) << frame;
            if (frame > 0) inodes.insert(inode_of(target));
        }
        EXPECT_EQ(inodes.size(), 2u) << "the old version became the next new file";
        EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"volibex.var", "volibex.var.new"}));
        // A shorter content cuts the spare to its length.
        ASSERT_TRUE(file.replace({'x', 'y'}, platform::Durability::Disk));
        EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'x', 'y'}));
    }
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"volibex.var"});
}

// A file that cannot be written leaves the old one as it was.
TEST(file_replacer, a_failed_replace_leaves_the_old_file) {
    test_support::ScratchDirectory scratch("replacer");
    ASSERT_FALSE(scratch.path().empty());
    const auto target = scratch.path() / "volibex.var";
    platform::FileReplacer file(target.string());
    ASSERT_TRUE(file.replace({'o', 'l', 'd'}, platform::Durability::System));
    // The spare's place taken by a directory: the new content has nowhere to go.
    std::filesystem::remove(scratch.path() / "volibex.var.new");
    std::filesystem::create_directory(scratch.path() / "volibex.var.new");
    EXPECT_FALSE(file.replace({'n', 'e', 'w'}, platform::Durability::System));
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
