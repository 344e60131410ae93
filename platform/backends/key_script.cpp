#include "platform/backends/key_script.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {

namespace {

KeyStep make_step(KeyStep::Kind kind, int a = 0, int b = 0) {
    KeyStep s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    return s;
}

bool parse_int(const std::string& s, int& out) {
    if (s.empty()) return false;
    size_t used = 0;
    try {
        out = std::stoi(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

// One <...> token; false when it is not understood.
bool parse_bracket(const std::string& body, std::vector<KeyStep>& steps) {
    std::istringstream in(body);
    std::string head;
    in >> head;
    std::vector<std::string> args;
    for (std::string w; in >> w;) args.push_back(w);
    int x = 0, y = 0;
    if (head == "Ctrl" && args.empty()) {
        steps.push_back(make_step(KeyStep::Kind::CtrlDown));
    } else if (head == "/Ctrl" && args.empty()) {
        steps.push_back(make_step(KeyStep::Kind::CtrlUp));
    } else if (head == "Code" && args.size() == 1 && parse_int(args[0], x) && x >= 0 && x <= 255) {
        steps.push_back(make_step(KeyStep::Kind::Key, x));
    } else if (head == "Mouse" && args.size() == 2 && parse_int(args[0], x) && parse_int(args[1], y)) {
        steps.push_back(make_step(KeyStep::Kind::Mouse, x, y));
    } else if (head == "Click" && args.size() == 1 && (args[0] == "L" || args[0] == "R")) {
        steps.push_back(make_step(KeyStep::Kind::Click, args[0] == "L" ? 0 : 1));
    } else if (head == "Wait" && args.size() == 1 && parse_int(args[0], x) && x >= 0) {
        steps.push_back(make_step(KeyStep::Kind::Wait, x));
    } else if (head == "Sleep" && args.size() == 1 && parse_int(args[0], x) && x >= 0) {
        steps.push_back(make_step(KeyStep::Kind::Sleep, x));
    } else if (head == "Polls" && args.size() == 1 && parse_int(args[0], x) && x >= 1) {
        steps.push_back(make_step(KeyStep::Kind::Polls, x));
    } else if (head == "Dump" && args.size() == 1) {
        KeyStep s = make_step(KeyStep::Kind::Dump);
        s.file = args[0];
        steps.push_back(s);
    } else if (args.empty()) {
        auto k = key::key_by_name(head);
        if (!k) return false;
        steps.push_back(make_step(k->extended ? KeyStep::Kind::ExtendedKey : KeyStep::Kind::Key, k->code));
    } else {
        return false;
    }
    return true;
}

}  // namespace

KeyScript parse_key_script(const std::string& text) {
    KeyScript script;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        if (std::isspace(c)) {
            ++i;
        } else if (c == '#') {  // a comment to the end of the line
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                script.error = "unterminated string at offset " + std::to_string(i);
                return script;
            }
            for (char32_t ch : decode_utf8(text.substr(i + 1, end - i - 1))) {
                int code = unicode_to_cp437(ch);
                if (code <= 0) {
                    script.error = "character without a code page 437 code at offset " + std::to_string(i);
                    return script;
                }
                script.steps.push_back(make_step(KeyStep::Kind::Key, code));
            }
            i = end + 1;
        } else if (c == '<') {
            size_t end = text.find('>', i + 1);
            std::string body = end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
            if (end == std::string::npos || !parse_bracket(body, script.steps)) {
                script.error = "unknown key token <" + body + "> at offset " + std::to_string(i);
                return script;
            }
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            script.error = "unknown token " + text.substr(i, end - i) + " at offset " + std::to_string(i);
            return script;
        }
    }
    return script;
}

KeyScript read_key_script(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KeyScript script;
        script.error = "cannot read the key script " + path;
        return script;
    }
    std::stringstream text;
    text << in.rdbuf();
    KeyScript script = parse_key_script(text.str());
    if (!script.error.empty()) script.error = path + ": " + script.error;
    return script;
}

}  // namespace platform
