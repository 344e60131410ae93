/*
 * Builds a folder that plays one video in a browser. The player files and the video are read into
 * memory, the HTML template is filled from the request, and the results are written out one by
 * one. All reading and the check of the video come before the first write, so refused input leaves
 * the directory as it was. Each failure puts its reason in the caller's error string and returns
 * false.
 */
#include "cli/web_page.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/workspace.h"
#include "platform/host_files.h"
#include "video/video_file.h"

namespace cli {

namespace {

// Replaces what bytes held. An empty file is a success with no bytes; after a read error bytes may
// hold part of the file, so callers go by the result.
bool read_bytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const platform::File file = platform::open_for_reading(path);
    if (!file) return false;
    uint8_t buffer[65536];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
    return std::ferror(file.get()) == 0;
}

// The page's template with its settings filled in: each @NAME@ there is
// replaced by its value.
std::string fill(std::string page, const std::vector<std::pair<std::string, std::string>>& values) {
    // The search resumes behind the inserted value, so a value that contains its own @NAME@ is not
    // expanded again and the loop ends.
    for (const auto& [name, value] : values)
        for (size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + value.size()))
            page.replace(at, name.size(), value);
    return page;
}

// A name as HTML text and as a string in the page's script: the video's
// stem is letters, digits and a few marks, but a file name may hold more.
std::string escaped(const std::string& text) {
    std::string out;
    // Each input character is looked at once, so the & of an entity just added is not escaped in
    // turn.
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c == '\'' || c == '\\') out += "&#" + std::to_string(int(c)) + ";";
        else out += c;
    }
    return out;
}

}  // namespace

bool write_web_page(const WebPageRequest& request, std::string& error) {
    const std::string from = web_player_directory();
    std::vector<uint8_t> page, script, wasm, video;
    if (!read_bytes(from + "/player.html", page) || !read_bytes(from + "/volibex_player.js", script) ||
        !read_bytes(from + "/volibex_player.wasm", wasm)) {
        error = "--web needs the player's files (player.html, volibex_player.js, volibex_player.wasm), which are not in " +
                std::filesystem::path(from).lexically_normal().string() +
                ": the web build (./scripts/web) makes them, and an install after it takes them along";
        return false;
    }
    // A damaged video is refused as every export refuses one: the page
    // would stop at its first frame.
    video::VideoReader reader;
    // The reader serves the check alone; the page gets the file's bytes unchanged, from a second
    // read.
    if (video::open_video_file(request.video_path, reader) != video::VideoOpen::Opened ||
        !read_bytes(request.video_path, video)) {
        error = "cannot read " + request.video_path + " as a video";
        return false;
    }
    const std::string video_name = request.stem + ".VDO";
    // 240 is 200 times 1.2. At scale 2 the canvas is 640 by 480 with four_three and 640 by 400
    // without.
    const int rows = request.four_three ? 240 : 200;
    const std::string html = fill(std::string(page.begin(), page.end()),
                                  {{"@TITLE@", escaped(request.stem)},
                                   {"@VIDEO@", escaped(video_name)},
                                   {"@FPS@", std::to_string(request.frames_per_second)},
                                   {"@WIDTH@", std::to_string(320 * request.scale)},
                                   {"@HEIGHT@", std::to_string(rows * request.scale)},
                                   {"@RENDERING@", request.smooth ? "auto" : "pixelated"}});
    // An empty directory stays empty: adding a slash would turn it into the root.
    const std::string dir = request.directory.empty() || request.directory.back() == '/' ? request.directory
                                                                                           : request.directory + "/";
    // Pointers spare a copy of the video; the vectors above must outlive this list.
    const std::vector<std::pair<std::string, const std::vector<uint8_t>*>> files{
        {"volibex_player.js", &script}, {"volibex_player.wasm", &wasm}, {video_name, &video}};
    for (const auto& [name, bytes] : files)
        if (!platform::write_file_atomically(dir + name, *bytes, platform::Durability::Disk)) {
            error = "cannot write " + dir + name;
            return false;
        }
    // The page last: one that is there plays.
    if (!platform::write_file_atomically(dir + "index.html", std::vector<uint8_t>(html.begin(), html.end()),
                                         platform::Durability::Disk)) {
        error = "cannot write " + dir + "index.html";
        return false;
    }
    return true;
}

}  // namespace cli
