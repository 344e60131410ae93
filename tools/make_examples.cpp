// Build-time generator of the example documents: reads the readable
// document sources (data/examples/*.txt, described in data/examples/README.md)
// and writes the .WBJ, .WNM and .WVF files that `volibex init` installs. The
// text form is read by the same code as `volibex import`.
//   make_examples CHART.RGB OUT_DIR SOURCE...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "documents/document_file.h"
#include "documents/document_text.h"

namespace {

bool read_chart(const std::string& path, config::ColorChart& chart) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(chart.rgb.data()), chart.rgb.size());
    return bool(in);
}

bool generate(const std::string& path, const config::ColorChart& chart, const std::string& out_dir) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot read\n";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    documents::TextDocument doc;
    documents::TextError error = documents::parse_document_text(text.str(), chart, doc);
    if (!error.ok()) {
        std::cerr << path << ":" << error.place() << ": " << error.message << "\n";
        return false;
    }
    const std::string file = out_dir + "/" + doc.name + documents::document_extension(doc.kind);
    bool ok = false;
    switch (doc.kind) {
        case documents::DocumentKind::Object: ok = documents::write_object_file(file, doc.object); break;
        case documents::DocumentKind::Animation: ok = documents::write_animation_file(file, doc.animation); break;
        case documents::DocumentKind::Frame: ok = documents::write_frame_file(file, doc.frames); break;
    }
    if (!ok) std::cerr << path << ": cannot write " << file << "\n";
    return ok;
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
    for (int i = 3; i < argc; ++i)
        if (!generate(argv[i], chart, argv[2])) return 1;
    return 0;
}
