#pragma once
// Runs the real program headless in a fresh workspace made by "volibex
// init": a key script in, the exit code, the console and the screen dumps
// out. The dumps are taken when the script has run out (exit code 100).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/workspace.h"

namespace program_test {

namespace fs = std::filesystem;

using test_support::read_file;

struct Screen {
    std::vector<std::string> text;  // 50 rows of 80 code page 437 bytes
    std::vector<std::string> attributes;  // 50 rows of 160 hex digits

    std::string at(int column, int row, int count) const {
        if (row < 1 || row > int(text.size())) return "";
        return text[size_t(row - 1)].substr(size_t(column - 1), size_t(count));
    }
    int attribute(int column, int row) const {
        if (row < 1 || row > int(attributes.size())) return -1;
        return std::stoi(attributes[size_t(row - 1)].substr(size_t(column - 1) * 2, 2), nullptr, 16);
    }
};

struct Session {
    int exit_code = -1;
    std::string console;
    Screen screen;
};

class Workspace {
public:
    Workspace() : dir_(scratch_.path()) {
        EXPECT_FALSE(dir_.empty());
        EXPECT_TRUE(test_support::init_workspace(dir_));
    }
    const fs::path& dir() const { return dir_; }

    // Changes one byte of the workspace's VOLIBEX.CFG.
    void set_configuration_byte(int offset, char value) const {
        std::fstream f(dir_ / "VOLIBEX.CFG", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.put(value);
    }

    Session run(const std::string& script, const std::string& clock = "2026-01-03 09:05:00") const {
        std::ofstream(dir_ / "keys.txt") << script;
        fs::remove(dir_ / "text.txt");
        fs::remove(dir_ / "attr.txt");
        std::string command = "cd '" + dir_.string() + "' && '" + VOLIBEX_BINARY +
                              "' --headless --keys keys.txt --clock '" + clock +
                              "' --dump-text text.txt --dump-attr attr.txt > console.txt 2>&1";
        int status = std::system(command.c_str());
        Session r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.console = read_file(dir_ / "console.txt");
        std::istringstream text(read_file(dir_ / "text.txt")), attributes(read_file(dir_ / "attr.txt"));
        for (std::string line; std::getline(text, line);) r.screen.text.push_back(platform::utf8_to_cp437(line));
        for (std::string line; std::getline(attributes, line);) r.screen.attributes.push_back(line);
        return r;
    }

private:
    test_support::ScratchDirectory scratch_{"volibex_program_"};
    fs::path dir_;
};

}  // namespace program_test
