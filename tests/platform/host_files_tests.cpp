#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/file_size_limit.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// The hidden names of the directory: the program's temporaries and spares.
std::set<std::string> hidden_names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const std::string& name : names_in(directory))
        if (name[0] == '.') names.insert(name);
    return names;
}

struct stat status_of(const fs::path& path) {
    struct stat st {};
    (void)::lstat(path.c_str(), &st);
    return st;
}

// The names someone could guess for a temporary beside TARGET, each a link
// to a file of someone else's: none may be written through or removed.
struct PlantedLinks {
    fs::path victim;
    std::vector<fs::path> links;

    PlantedLinks(const fs::path& directory, const std::string& target) : victim(directory / "victim") {
        std::ofstream(victim) << "the victim's own";
        for (const std::string& name : {target + ".new", target + ".tmp", target + ".old", "." + target + ".new",
                                        "." + target + "." + std::to_string(::getpid()) + ".tmp"}) {
            links.push_back(directory / name);
            fs::create_symlink(victim, links.back());
        }
    }
    void expect_untouched() const {
        EXPECT_EQ(test_support::read_file(victim), "the victim's own");
        for (const fs::path& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
    }
};

// A new file never goes through a link planted where its temporary might
// be, leaves no temporary behind, and replaces a link at the target itself
// (the link, not the file it leads to).
TEST(new_file, is_written_beside_what_is_planted_and_placed_by_a_rename) {
    test_support::ScratchDirectory scratch("new_file");
    ASSERT_FALSE(scratch.path().empty());
    const PlantedLinks planted(scratch.path(), "HELLO.WVF");
    const std::set<std::string> before = names_in(scratch.path());

    ASSERT_TRUE(platform::write_file_atomically((scratch.path() / "HELLO.WVF").string(), bytes("first")));
    ASSERT_TRUE(platform::write_file_atomically((scratch.path() / "hello.wvf").string(), bytes("second"),
                                                platform::Durability::System));
    planted.expect_untouched();
    EXPECT_EQ(test_support::read_file(scratch.path() / "HELLO.WVF"), "second") << "the existing spelling is kept";
    std::set<std::string> after = before;
    after.insert("HELLO.WVF");
    EXPECT_EQ(names_in(scratch.path()), after);

    fs::create_symlink(planted.victim, scratch.path() / "LINKED.DAT");
    ASSERT_TRUE(platform::write_file_atomically((scratch.path() / "LINKED.DAT").string(), bytes("new")));
    planted.expect_untouched();
    EXPECT_FALSE(fs::is_symlink(scratch.path() / "LINKED.DAT"));
    EXPECT_EQ(test_support::read_file(scratch.path() / "LINKED.DAT"), "new");

    // A write that fails leaves the old file and no temporary.
    {
        test_support::FileSizeLimit limit(4);
        EXPECT_FALSE(platform::write_file_atomically((scratch.path() / "HELLO.WVF").string(), bytes("too long")));
    }
    EXPECT_EQ(test_support::read_file(scratch.path() / "HELLO.WVF"), "second");
    after.insert("LINKED.DAT");
    EXPECT_EQ(names_in(scratch.path()), after);
}

// write_new_file takes only a name nothing has, in any spelling: a file, a
// directory or a link (dangling too) keeps its name.
TEST(new_file, a_new_file_never_replaces_anything) {
    test_support::ScratchDirectory scratch("new_file");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path dir = scratch.path();
    std::ofstream(dir / "taken.sav") << "earlier";
    fs::create_directory(dir / "FOLDER.SAV");
    fs::create_symlink(dir / "nowhere", dir / "DANGLING.SAV");
    const struct {
        const char* name;
        platform::Placed placed;
    } cases[] = {
        {"TAKEN.SAV", platform::Placed::NameTaken},
        {"FOLDER.SAV", platform::Placed::NameTaken},
        {"DANGLING.SAV", platform::Placed::NameTaken},
        {"FREE.SAV", platform::Placed::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::write_new_file((dir / c.name).string(), bytes("rescued")), c.placed);
    }
    EXPECT_EQ(test_support::read_file(dir / "taken.sav"), "earlier");
    EXPECT_TRUE(fs::is_directory(dir / "FOLDER.SAV"));
    EXPECT_TRUE(fs::is_symlink(dir / "DANGLING.SAV"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(test_support::read_file(dir / "FREE.SAV"), "rescued");
    EXPECT_TRUE(hidden_names_in(dir).empty());
}

// Frame after frame the file holds the last content whole and the two
// versions take turns (no new file, so no blocks freed); the files a user
// keeps under the names a replacer might have used are never touched, and
// the spare goes at the end.
TEST(file_replacer, replaces_frame_after_frame_with_two_files_and_leaves_only_the_target) {
    test_support::ScratchDirectory scratch("replacer");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path target = scratch.path() / "volibex.var";
    std::ofstream(scratch.path() / "volibex.var.old") << "the user's backup";
    std::ofstream(scratch.path() / "volibex.var.new") << "the user's other";
    const std::set<std::string> users = names_in(scratch.path());
    std::set<ino_t> inodes;
    {
        platform::FileReplacer file(target.string());
        for (int frame = 0; frame < 6; ++frame) {
            const std::vector<uint8_t> content(100, uint8_t('a' + frame));
            ASSERT_TRUE(file.replace(content, platform::Durability::System)) << frame;
            EXPECT_EQ(read_bytes(target), content) << frame;
            if (frame > 0) inodes.insert(status_of(target).st_ino);
        }
        EXPECT_EQ(inodes.size(), 2u) << "the old version became the next new file";
        EXPECT_EQ(hidden_names_in(scratch.path()).size(), 1u) << "the spare";
        // A shorter content cuts the spare to its length.
        ASSERT_TRUE(file.replace({'x', 'y'}, platform::Durability::Disk));
        EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{'x', 'y'}));
    }
    std::set<std::string> after = users;
    after.insert("volibex.var");
    EXPECT_EQ(names_in(scratch.path()), after);
    EXPECT_EQ(test_support::read_file(scratch.path() / "volibex.var.old"), "the user's backup");
    EXPECT_EQ(test_support::read_file(scratch.path() / "volibex.var.new"), "the user's other");
}

// A file that has another link is never written into: not the version the
// run found (a backup the user linked to it), not one linked while the run
// goes on; a link planted in the spare's place is not followed, and stays.
TEST(file_replacer, writes_into_no_file_another_name_holds) {
    test_support::ScratchDirectory scratch("replacer");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path dir = scratch.path();
    const fs::path target = dir / "volibex.var";
    std::ofstream(target) << "state of an earlier run";
    fs::create_hard_link(target, dir / "backup.var");
    const PlantedLinks planted(dir, "volibex.var");
    {
        platform::FileReplacer file(target.string());
        ASSERT_TRUE(file.replace(bytes("frame 0"), platform::Durability::System));
        ASSERT_TRUE(file.replace(bytes("frame 1"), platform::Durability::System));
        fs::create_hard_link(target, dir / "kept.var");  // frame 1's version, whose inode is the next spare
        for (const char* frame : {"frame 2", "frame 3", "frame 4"})
            ASSERT_TRUE(file.replace(bytes(frame), platform::Durability::System)) << frame;
        EXPECT_EQ(test_support::read_file(target), "frame 4");
        EXPECT_EQ(status_of(target).st_nlink, 1u);

        // The spare's name taken over by a link to someone else's file.
        int spares = 0;
        for (const std::string& name : hidden_names_in(dir)) {
            if (fs::is_symlink(dir / name)) continue;
            ++spares;
            fs::remove(dir / name);
            fs::create_symlink(planted.victim, dir / name);
        }
        ASSERT_EQ(spares, 1);
        ASSERT_TRUE(file.replace(bytes("frame 5"), platform::Durability::System));
        ASSERT_TRUE(file.replace(bytes("frame 6"), platform::Durability::System));
    }
    EXPECT_EQ(test_support::read_file(target), "frame 6");
    EXPECT_EQ(test_support::read_file(dir / "backup.var"), "state of an earlier run");
    EXPECT_EQ(test_support::read_file(dir / "kept.var"), "frame 1");
    planted.expect_untouched();
    size_t links = 0;
    for (const std::string& name : hidden_names_in(dir)) links += fs::is_symlink(dir / name);
    EXPECT_EQ(links, 3u) << "the planted links and the one in the spare's place stay";
}

// A content that cannot be written leaves the old file as it was, and no
// file of the replacer's.
TEST(file_replacer, a_failed_replace_leaves_the_old_file) {
    test_support::ScratchDirectory scratch("replacer");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path target = scratch.path() / "volibex.var";
    platform::FileReplacer file(target.string());
    for (const char* content : {"old", "old", "old"})
        ASSERT_TRUE(file.replace(bytes(content), platform::Durability::System));
    {
        test_support::FileSizeLimit limit(8);
        EXPECT_FALSE(file.replace(std::vector<uint8_t>(100, 'n'), platform::Durability::System));
    }
    EXPECT_EQ(test_support::read_file(target), "old");
    EXPECT_TRUE(file.replace(bytes("new"), platform::Durability::System));
    EXPECT_EQ(test_support::read_file(target), "new");
}

}  // namespace
