// Build-time generator: turns the readable sources under data/ into the
// font table and the shipped start-up files.
//   datagen DATA_DIR OUT_DIR
// writes OUT_DIR/font8x8.cpp and OUT_DIR/share/{VOLIBEX.CFG,VOLIBEX.RGB},
// and copies every file of DATA_DIR/share/ into OUT_DIR/share/ unchanged.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "datagen: " << message << "\n";
    std::exit(1);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// font8x8.txt: "char N" (decimal code) followed by 8 rows of 8 '#' or '.'.
void generate_font(const fs::path& source, const fs::path& out) {
    std::array<std::array<uint8_t, 8>, 256> font{};
    std::ifstream in(source);
    if (in) {
        std::string line;
        int code = -1, row = 0, line_no = 0;
        while (std::getline(in, line)) {
            ++line_no;
            line = trim(line);
            if (line.empty() || line[0] == ';') continue;
            if (line.rfind("char ", 0) == 0) {
                code = std::stoi(line.substr(5));
                if (code < 0 || code > 255) fail(source.string() + ":" + std::to_string(line_no) + ": bad code");
                row = 0;
                continue;
            }
            if (code < 0 || row >= 8 || line.size() < 8)
                fail(source.string() + ":" + std::to_string(line_no) + ": unexpected row");
            uint8_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                if (line[i] == '#') bits |= uint8_t(0x80 >> i);
                else if (line[i] != '.') fail(source.string() + ":" + std::to_string(line_no) + ": row of # and .");
            }
            font[code][row++] = bits;
        }
    }
    std::ofstream o(out);
    o << "// Generated from data/font8x8.txt; edit that file instead.\n"
         "#include \"platform/compositor.h\"\n\nnamespace platform {\n\nconst uint8_t Font8x8[256][8] = {\n";
    for (int c = 0; c < 256; ++c) {
        o << "    {";
        for (int r = 0; r < 8; ++r) o << (r ? ", " : "") << int(font[c][r]);
        o << "},\n";
    }
    o << "};\n\n}  // namespace platform\n";
}

// config.txt: "name = value" lines; environment colours as "colour N = R G B".
void generate_configuration(const fs::path& source, const fs::path& out) {
    std::ifstream in(source);
    if (!in) fail("missing " + source.string());
    static const char* Settings[] = {"object_color", "object_luster", "object_quality", "draw_mode",
                                     "wire_mode",    "fast_mode",     "playback_speed", "prompt_on_save",
                                     "prompt_on_exit", "mouse_driver"};
    std::array<uint8_t, 192> bytes{};
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) fail("config.txt: no '=' in: " + line);
        std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        bool known = false;
        for (int i = 0; i < 10; ++i) {
            if (name == Settings[i]) {
                if (value.size() > 7) fail("config.txt: value too long: " + line);
                std::memcpy(bytes.data() + i * 8, value.data(), value.size());
                known = true;
            }
        }
        if (name == "work_directory" || name == "video_directory") {
            if (value.size() > 31) fail("config.txt: directory too long: " + line);
            std::memcpy(bytes.data() + (name == "work_directory" ? 80 : 112), value.data(), value.size());
            known = true;
        }
        if (name.rfind("colour ", 0) == 0) {
            int k = std::stoi(name.substr(7));
            int r, g, b;
            std::istringstream v(value);
            if (k < 0 || k > 15 || !(v >> r >> g >> b) || r > 63 || g > 63 || b > 63 || r < 0 || g < 0 || b < 0)
                fail("config.txt: bad colour: " + line);
            bytes[144 + k * 3] = uint8_t(r);
            bytes[145 + k * 3] = uint8_t(g);
            bytes[146 + k * 3] = uint8_t(b);
            known = true;
        }
        if (!known) fail("config.txt: unknown setting: " + name);
    }
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// palette.txt: "group G  R0 G0 B0  R1 G1 B1 [gamma]": 16 shades from the
// first colour (shade 0) to the second (shade 15), spaced by the gamma curve.
void generate_palette(const fs::path& source, const fs::path& out) {
    std::ifstream in(source);
    if (!in) fail("missing " + source.string());
    std::array<uint8_t, 768> rgb{};
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream v(line);
        std::string word;
        int g;
        double a[3], b[3], gamma = 1.0;
        if (!(v >> word >> g >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2]) || word != "group" || g < 0 || g > 15)
            fail("palette.txt: bad line: " + line);
        v >> gamma;
        for (int s = 0; s < 16; ++s) {
            double t = std::pow(s / 15.0, gamma);
            for (int k = 0; k < 3; ++k) {
                double x = a[k] + (b[k] - a[k]) * t;
                rgb[(g * 16 + s) * 3 + k] = uint8_t(std::min(63.0, std::max(0.0, x + 0.5)));
            }
        }
    }
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: datagen DATA_DIR OUT_DIR");
    fs::path data = argv[1], out = argv[2];
    fs::create_directories(out / "share");
    generate_font(data / "font8x8.txt", out / "font8x8.cpp");
    generate_configuration(data / "config.txt", out / "share" / "VOLIBEX.CFG");
    generate_palette(data / "palette.txt", out / "share" / "VOLIBEX.RGB");
    if (fs::is_directory(data / "share"))
        for (const auto& e : fs::directory_iterator(data / "share"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), out / "share" / e.path().filename(), fs::copy_options::overwrite_existing);
    return 0;
}
