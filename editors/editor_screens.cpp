#include "editors/editor_screens.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "documents/document.h"
#include "editors/document_open.h"
#include "editors/document_save.h"
#include "editors/editor_screen.h"
#include "editors/open_documents.h"
#include "editors/screen_dialog.h"
#include "language/syntax_checker.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/keyboard.h"
#include "textui/reports.h"
#include "textui/screen.h"
#include "textui/section_list.h"
#include "video/frame_image.h"

namespace editors {

namespace {

namespace key = platform::key;
using documents::DescriptionChars;
using textui::FieldKind;
using textui::SectionKind;

constexpr int BoxOffset = 1;
constexpr int NameChars = 8;

// The four description fields: "Description : " beside the first, ": "
// beside the others, the texts from column 22.
void add_description(EditorScreen& screen, char (&description)[documents::DescriptionLines][documents::DescriptionBytes],
                     int first_row) {
    for (int i = 0; i < documents::DescriptionLines; ++i)
        screen.items.push_back(field_item(i == 0 ? "Description : " : ": ", i == 0 ? 8 : 20, description[i], 22,
                                          first_row + i, DescriptionChars, FieldKind::Text));
}

std::function<int()> count_of(const documents::DetailSection& section) {
    return [&section] { return section.count(); };
}

std::function<int()> count_of(const std::vector<documents::NamedSection>& sections) {
    return [&sections] { return int(sections.size()); };
}

ScreenItem detail_item(config::Configuration& config, textui::HelpMark& help, int box_row, std::string_view title,
                       documents::DetailSection& section, SectionKind kind, int16_t& saved) {
    return section_item(box_row, title, count_of(section), [&config, &help, title, &section, kind, &saved] {
        open_detail_section(config, help, title, section, kind, saved);
    });
}

ScreenItem list_item(config::Configuration& config, textui::HelpMark& help, int box_row, std::string_view title, std::string_view list_title,
                     std::vector<documents::NamedSection>& sections, textui::ListKind kind, int16_t& saved) {
    return section_item(box_row, title, count_of(sections), [&config, &help, list_title, &sections, kind, &saved] {
        textui::edit_section_list(config, help, list_title, sections, kind, saved);
    });
}

// --- the object editor ---------------------------------------------------------

// F9: the stored preview in the graphics mode until a key is pressed.
void display_preview(const config::Configuration& config, const documents::ObjectDocument& document) {
    if (document.preview.empty()) return;
    const std::unique_ptr<video::ScreenImage> image = documents::preview_image(document);
    if (!image) return;
    textui::save_region(1, 1, 80, 50);
    platform::enter_graphics_mode(document.color_chart);
    video::draw_image(*image);
    textui::read_key();
    textui::set_text_mode(config);
    textui::restore_region();
}

void act_on_object_key(config::Configuration& config, const language::GlyphTable& glyphs,
                      documents::ObjectDocument& document, uint8_t k) {
    if (act_on_chart_key(config, k, document.color_chart, document.saved)) return;
    const auto check = [&document] { return language::check_object_document(document); };
    switch (k) {
        case key::F2: save_object_document(config, document); break;
        case key::F5:
            if (document_passes(check)) textui::show_message("No problems", textui::attr::Message, BoxOffset);
            break;
        case key::F6:
            if (document_passes(check)) preview_object(config, glyphs, document);
            break;
        case key::F9: display_preview(config, document); break;
        default: break;
    }
}

void run_object_screen(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help,
                      documents::ObjectDocument& document) {
    EditorScreen screen;
    screen.title = "Object Editor";
    screen.navigation = "02X";
    screen.functions = "12569L";
    screen.items.push_back(field_item("Object file : ", 8, document.name, 22, 12, NameChars, FieldKind::Name));
    add_description(screen, document.description, 15);
    screen.items.push_back(list_item(config, help, 22, "Object details", "Object part index", document.parts,
                                     textui::ListKind::ObjectParts, document.saved));
    screen.items.push_back(detail_item(config, help, 27, "Action details", document.action, SectionKind::Action, document.saved));
    screen.items.push_back(detail_item(config, help, 32, "Camera details", document.camera, SectionKind::Camera, document.saved));
    screen.items.push_back(detail_item(config, help, 37, "Light details", document.light, SectionKind::Light, document.saved));
    screen.items.push_back(legend_item());
    screen.focus = 5;
    screen.saved = &document.saved;
    screen.exit_question = "Exit object editor ? (Y/N)";
    screen.save = [&config, &document] { return save_object_document(config, document); };
    screen.act = [&config, &glyphs, &document](uint8_t k) { act_on_object_key(config, glyphs, document, k); };
    run_editor_screen(config, help, screen);
}

// --- the animation editor ------------------------------------------------------

// The time details window over the dimmed page: starting time, time
// increment and number of frames, edited one at a time; focus (0..2) is the
// field being edited and stays with the screen.
void edit_time_details(documents::AnimationDocument& document, int& focus) {
    struct TimeField {
        const char* label;
        char* text;
        int row, length;
        FieldKind kind;
    };
    const TimeField fields[3] = {
        {"Starting time    : ", document.starting_time, 36, 7, FieldKind::Number},
        {"Time increment   : ", document.time_increment, 38, 7, FieldKind::Number},
        {"Number of frames : ", document.frame_count, 40, 4, FieldKind::Digits},
    };
    constexpr int ValueColumn = 67;

    textui::save_region(2, 6, 77, 44);
    for (int row = 6; row <= 44; ++row)
        for (int column = 2; column <= 77; ++column) textui::set_cell_attribute(column, row, textui::attr::Shadow);
    textui::fill_region(46, 34, 75, 42, textui::attr::Page);
    textui::draw_frame(46, 34, 75, 42, textui::attr::Page);
    textui::set_cursor(50, 34, textui::attr::PageHighlight);
    textui::put_text("Time details");
    for (const TimeField& field : fields) {
        textui::set_cursor(48, field.row, textui::attr::Page);
        textui::put_text(field.label);
        textui::put_field(std::string_view(field.text, strnlen(field.text, documents::TimeTextBytes)), 8);
    }
    for (;;) {
        const TimeField& field = fields[focus];
        const uint8_t k = textui::edit_field(field.text, ValueColumn, field.row, field.length, field.kind, document.saved);
        if (k == key::Esc) break;
        if ((k == key::Down || k == key::Enter) && focus < 2) ++focus;
        if (k == key::Up && focus > 0) --focus;
    }
    textui::restore_region();
}

void act_on_animation_key(config::Configuration& config, const language::GlyphTable& glyphs,
                      documents::AnimationDocument& document, uint8_t k) {
    if (act_on_chart_key(config, k, document.color_chart, document.saved)) return;
    const auto check = [&config, &document] { return language::check_animation_document(document, config); };
    switch (k) {
        case key::F2: save_animation_document(config, document); break;
        case key::F5:
            if (document_passes(check)) textui::show_message("No problems", textui::attr::Message, BoxOffset);
            break;
        case key::F7:
            if (document_passes(check)) compile_animation(config, glyphs, document);
            break;
        default: break;
    }
}

void run_animation_screen(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help,
                      documents::AnimationDocument& document) {
    int time_focus = 0;
    EditorScreen screen;
    screen.title = "Animation Editor";
    screen.navigation = "02X";
    screen.functions = "125SL";
    screen.items.push_back(field_item("Animation file : ", 8, document.name, 25, 12, NameChars, FieldKind::Name));
    screen.items.push_back(field_item("Video file : ", 8, document.video_name, 21, 14, NameChars, FieldKind::Name));
    add_description(screen, document.description, 17);
    screen.items.push_back(list_item(config, help, 23, "Object action details", "Object index", document.objects,
                                     textui::ListKind::Objects, document.saved));
    screen.items.push_back(detail_item(config, help, 28, "Camera details", document.camera, SectionKind::Camera, document.saved));
    screen.items.push_back(detail_item(config, help, 33, "Light details", document.light, SectionKind::Light, document.saved));
    screen.items.push_back(
        section_item(38, "Time details", nullptr, [&document, &time_focus] { edit_time_details(document, time_focus); }));
    screen.items.push_back(legend_item());
    screen.focus = 6;
    screen.saved = &document.saved;
    screen.exit_question = "Exit animation editor ? (Y/N)";
    screen.save = [&config, &document] { return save_animation_document(config, document); };
    screen.act = [&config, &glyphs, &document](uint8_t k) { act_on_animation_key(config, glyphs, document, k); };
    run_editor_screen(config, help, screen);
}

// --- the video frame editor ----------------------------------------------------

// F8: the line check, then the run on the graphics screen and its report.
// A run ends with the first key or failure pending, which the report names.
void execute_frame_details(config::Configuration& config, const language::GlyphTable& glyphs,
                           const documents::FrameDocument& document) {
    const language::DocumentCheck check = language::check_frame_document(document);
    if (check.code != 0) {
        textui::show_message(check.message, textui::attr::Error, BoxOffset);
        return;
    }
    textui::save_region(1, 1, 80, 50);
    const uint64_t t0 = platform::pc().clock_ms();
    const language::RunFailure failure = run_frame_details(config, glyphs, document.frame.lines);
    const uint64_t t1 = platform::pc().clock_ms();
    textui::restore_region();
    if (failure.code != 0) {
        textui::report_error(failure);
        return;
    }
    // Whole seconds counted up: a run that took no time says 1 second.
    textui::report_time(int32_t((t1 - t0) / 1000 + 1), 0);
}

void act_on_frame_key(config::Configuration& config, const language::GlyphTable& glyphs,
                      documents::FrameDocument& document, uint8_t k) {
    switch (k) {
        case key::F2: save_frame_document(config, document); break;
        case key::F8: execute_frame_details(config, glyphs, document); break;
        default: break;
    }
}

void run_frame_screen(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help,
                      documents::FrameDocument& document) {
    EditorScreen screen;
    screen.title = "Video Frame Editor";
    screen.navigation = "02X";
    screen.functions = "128";
    screen.items.push_back(field_item("Video editor file: ", 8, document.name, 27, 12, NameChars, FieldKind::Name));
    add_description(screen, document.description, 16);
    screen.items.push_back(detail_item(config, help, 22, "Frame details", document.frame, SectionKind::Frame, document.saved));
    screen.items.push_back(legend_item());
    screen.focus = 5;
    screen.saved = &document.saved;
    screen.exit_question = "Exit video frame editor ? (Y/N)";
    screen.save = [&config, &document] { return save_frame_document(config, document); };
    screen.act = [&config, &glyphs, &document](uint8_t k) { act_on_frame_key(config, glyphs, document, k); };
    run_editor_screen(config, help, screen);
}

// The screen holds the document from its opening to leaving; while it is
// open it is tracked, so a hang-up can rescue its changes.
template <typename Document>
void edit_document(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help,
                   std::unique_ptr<Document> (*open)(const config::Configuration&),
                   void (*run)(config::Configuration&, const language::GlyphTable&, textui::HelpMark&, Document&),
                   void (*close)(std::unique_ptr<Document>&)) {
    std::unique_ptr<Document> document = open(config);
    if (!document) return;
    {
        TrackedDocument tracked(document.get());
        run(config, glyphs, help, *document);
    }
    close(document);
    textui::restore_region();  // the level 1 page of the opening
}

}  // namespace

void object_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help) {
    edit_document(config, glyphs, help, open_object_document, run_object_screen, close_object_document);
}

void animation_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help) {
    edit_document(config, glyphs, help, open_animation_document, run_animation_screen, close_animation_document);
}

void frame_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help) {
    edit_document(config, glyphs, help, open_frame_document, run_frame_screen, close_frame_document);
}

}  // namespace editors
