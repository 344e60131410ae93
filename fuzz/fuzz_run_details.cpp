// Documents in their text form, checked and run headless: an object is
// previewed (its camera, action and light details and the parts the action
// draws), a frame document runs its frame details. Faulty lines are left
// out first, as the editors never run them. Every run must end: a key is
// pressed after a budget of keyboard polls or of time, and whenever the run waits for
// one, so a run that polls always ends soon and one that stops polling
// shows as a timeout (scripts/fuzz passes -timeout).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document_text.h"
#include "jobs/compiler.h"
#include "jobs/frame_details.h"
#include "language/glyph_file.h"
#include "language/syntax_checker.h"
#include "platform/keys.h"
#include "tests/support/headless_fixture.h"

namespace {

namespace fs = std::filesystem;

// A user who presses Esc once the run has polled the keyboard PollBudget
// times or for PatienceMs of real time, and at once when the run waits for
// a key. A busy preview of the examples polls a few hundred thousand times
// under the sanitizers in a second; the clock is for the runs that poll
// seldom but work long between polls (a long expression in the light
// details, evaluated for every pixel, is polled once a row).
class ImpatientPc : public platform::HeadlessPc {
public:
    ImpatientPc() : HeadlessPc({}), started_(std::chrono::steady_clock::now()) {}
    static constexpr int PollBudget = 200000;
    static constexpr int PatienceMs = 2000;
    void idle() override { press(); }
    // After the run: the keys it left are taken without more presses.
    void stop_pressing() { pressing_ = true; }

protected:
    void poll() override {
        if (++polls_ >= PollBudget || std::chrono::steady_clock::now() - started_ > std::chrono::milliseconds(PatienceMs))
            press();
    }

private:
    // key_waiting polls, which may press again: once is enough.
    void press() {
        if (pressing_) return;
        pressing_ = true;
        if (!key_waiting()) queue_key(platform::key::Esc);
        pressing_ = false;
    }
    std::chrono::steady_clock::time_point started_;
    int polls_ = 0;
    bool pressing_ = false;
};

struct QuietRun : jobs::RunDialog {
    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Restart; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int, std::string_view, const language::RunFailure&) override {}
    uint64_t clock_ms() override { return 0; }
    int threads() override { return 2; }
};

struct QuietFrames : jobs::FrameDialog {
    int edit_color_chart(config::ColorChart&) override { return 7; }
    bool reset_mouse() override { return true; }
    void mouse_paint(int&, int&, int&) override {}
    void run_ended() override {}
};

const char* const StartFiles[] = {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"};

// The start directory of the runs: the shipped start-up files and whatever
// the runs write (data files, videos, charts), which is cleared after each
// input so that appends do not pile up.
const fs::path& scratch_directory() {
    static const fs::path directory = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz_run_" + std::to_string(::getpid()));
        fs::create_directories(d);
        for (const char* file : StartFiles)
            fs::copy_file(fs::path(VOLIBEX_SHARE_DIR) / file, d / file, fs::copy_options::overwrite_existing);
        return d;
    }();
    return directory;
}

void clear_written_files(const fs::path& directory) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (std::find(std::begin(StartFiles), std::end(StartFiles), name) == std::end(StartFiles))
            fs::remove_all(entry.path(), error);
    }
}

// Removes the lines the check found faulty, last first so that the indexes
// of the others hold.
template <typename SectionAt>
void drop_faulty_lines(const language::DocumentCheck& check, SectionAt section_at) {
    for (auto fault = check.faulty_lines.rbegin(); fault != check.faulty_lines.rend(); ++fault) {
        std::vector<std::string>* lines = section_at(*fault);
        if (lines && fault->line >= 0 && size_t(fault->line) < lines->size())
            lines->erase(lines->begin() + fault->line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& directory = scratch_directory();
    std::unique_ptr<config::Configuration> config;
    if (!config::load_configuration(config, directory.string()) || !config::load_color_chart(*config)) return 0;
    language::GlyphTable glyphs;
    if (!language::load_glyphs(glyphs, directory.string())) return 0;

    documents::TextDocument document;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!documents::parse_document_text(text, *config->color_chart, document).ok()) return 0;

    auto machine = std::make_unique<ImpatientPc>();
    ImpatientPc& pc = *machine;
    platform::install_pc(std::move(machine));
    if (document.kind == documents::DocumentKind::Object) {
        documents::ObjectDocument& object = document.object;
        drop_faulty_lines(language::check_object_document(object), [&](const language::FaultyLine& f) {
            switch (f.place) {
            case language::DetailPlace::Part:
                return f.section >= 0 && size_t(f.section) < object.parts.size() ? &object.parts[size_t(f.section)].lines.lines
                                                                                  : nullptr;
            case language::DetailPlace::Action: return &object.action.lines;
            case language::DetailPlace::Camera: return &object.camera.lines;
            case language::DetailPlace::Light: return &object.light.lines;
            default: return static_cast<std::vector<std::string>*>(nullptr);
            }
        });
        if (language::check_object_document(object).code == 0) {
            QuietRun dialog;
            jobs::preview_object(*config, glyphs, object, dialog);
        }
    } else if (document.kind == documents::DocumentKind::Frame) {
        documents::FrameDocument& frames = document.frames;
        drop_faulty_lines(language::check_frame_document(frames),
                          [&](const language::FaultyLine&) { return &frames.frame.lines; });
        if (language::check_frame_document(frames).code == 0) {
            QuietFrames dialog;
            jobs::run_frame_details(*config, glyphs, frames.frame.lines, dialog);
        }
    }
    pc.stop_pressing();
    test_support::discard_waiting_keys();
    clear_written_files(directory);
    return 0;
}
