// Build-time generator of the example documents: reads the readable
// document sources (data/examples/*.txt, described in data/examples/README.md)
// and writes the .WBJ, .WNM and .WVF files that `volibex init` installs.
//   make_examples CHART.RGB OUT_DIR SOURCE...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/document_file.h"
#include "platform/cp437.h"

namespace {

struct Source {
    std::string path;
    int line_no = 0;
};

[[noreturn]] void fail(const Source& src, const std::string& message) {
    std::cerr << src.path << ":" << src.line_no << ": " << message << "\n";
    std::exit(1);
}

std::string rest_of(const std::string& line, const std::string& word) {
    std::string rest = line.substr(word.size());
    size_t a = rest.find_first_not_of(' ');
    return a == std::string::npos ? "" : rest.substr(a);
}

bool read_chart(const std::string& path, config::ColorChart& chart) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(chart.rgb.data()), chart.rgb.size());
    return bool(in);
}

int generate(const std::string& path, const config::ColorChart& chart, const std::string& out_dir) {
    Source src{path};
    std::ifstream in(path);
    if (!in) fail(src, "cannot read");
    documents::ObjectDocument object;
    documents::AnimationDocument animation;
    documents::FrameDocument frames;
    documents::DocumentKind kind = documents::DocumentKind::Object;
    std::string name;
    int descriptions = 0;
    documents::DetailSection* section = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        ++src.line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("  ", 0) == 0) {  // a detail line of the open section
            if (!section) fail(src, "a detail line outside a section");
            if (!documents::add_line(*section, platform::utf8_to_cp437(line.substr(2))))
                fail(src, "section full or line longer than 255 characters");
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        std::string arg = rest_of(line, word);
        if (name.empty()) {
            if (arg.empty()) fail(src, "the first line names the document: object, animation or frames NAME");
            name = arg;
            if (word == "object") {
                object = documents::new_object_document(name, chart);
            } else if (word == "animation") {
                kind = documents::DocumentKind::Animation;
                animation = documents::new_animation_document(name, chart);
            } else if (word == "frames") {
                kind = documents::DocumentKind::Frame;
                frames = documents::new_frame_document(name);
            } else {
                fail(src, "unknown document kind " + word);
            }
            continue;
        }
        using K = documents::DocumentKind;
        if (word == "description") {
            if (descriptions >= documents::DescriptionLines) fail(src, "at most four description lines");
            std::string text = platform::utf8_to_cp437(arg);
            if (kind == K::Object) documents::set_text(object.description[descriptions], text);
            if (kind == K::Animation) documents::set_text(animation.description[descriptions], text);
            if (kind == K::Frame) documents::set_text(frames.description[descriptions], text);
            ++descriptions;
            section = nullptr;
        } else if (word == "part" && kind == K::Object) {
            auto* s = documents::add_section(object.parts, arg);
            if (!s) fail(src, "too many parts");
            section = &s->lines;
        } else if (word == "object" && kind == K::Animation) {
            auto* s = documents::add_section(animation.objects, arg);
            if (!s) fail(src, "too many objects");
            section = &s->lines;
        } else if (word == "action" && kind == K::Object) {
            section = &object.action;
        } else if (word == "camera" && kind != K::Frame) {
            section = kind == K::Object ? &object.camera : &animation.camera;
        } else if (word == "light" && kind != K::Frame) {
            section = kind == K::Object ? &object.light : &animation.light;
        } else if (word == "details" && kind == K::Frame) {
            section = &frames.frame;
        } else if (word == "video" && kind == K::Animation) {
            documents::set_text(animation.video_name, arg);
            section = nullptr;
        } else if (word == "time" && kind == K::Animation) {
            std::string start, step, count;
            if (!(words >> start >> step >> count)) fail(src, "time START INCREMENT FRAMES");
            documents::set_text(animation.starting_time, start);
            documents::set_text(animation.time_increment, step);
            documents::set_text(animation.frame_count, count);
            section = nullptr;
        } else {
            fail(src, "unknown line: " + line);
        }
    }
    bool ok = false;
    std::string file = out_dir + "/" + name;
    switch (kind) {
        case documents::DocumentKind::Object: ok = documents::write_object_file(file + ".WBJ", object); break;
        case documents::DocumentKind::Animation: ok = documents::write_animation_file(file + ".WNM", animation); break;
        case documents::DocumentKind::Frame: ok = documents::write_frame_file(file + ".WVF", frames); break;
    }
    if (!ok) fail(src, "cannot write " + file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_examples CHART.RGB OUT_DIR SOURCE...\n";
        return 2;
    }
    config::ColorChart chart;
    if (!read_chart(argv[1], chart)) {
        std::cerr << "make_examples: cannot read " << argv[1] << "\n";
        return 1;
    }
    for (int i = 3; i < argc; ++i) generate(argv[i], chart, argv[2]);
    return 0;
}
