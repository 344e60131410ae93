#include "documents/document_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/host_files.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/workspace.h"
#include "video/frame_image.h"

namespace {

namespace fs = std::filesystem;
using documents::ReadStatus;

const fs::path DocumentsDir = fs::path(VOLIBEX_TEST_DATA) / "documents";

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::string line_of(char fill, size_t length) { return std::string(length, fill); }

// A temporary start directory with a WORK directory, made current for the
// test and left again afterwards.
class editor_files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        root_ = scratch_.path();
        fs::create_directories(root_ / "WORK");
        config_.start_directory = root_.string();
        documents::set_text(config_.work_directory, "WORK");
        config_.color_chart = std::make_unique<config::ColorChart>();
        for (int i = 0; i < 768; ++i) config_.color_chart->rgb[i] = static_cast<uint8_t>(i % 61);
    }
    fs::path work() const { return root_ / "WORK"; }

    test_support::ScratchDirectory scratch_{"volibex_docs_"};
    fs::path root_;
    config::Configuration config_;
};

documents::ObjectDocument sample_object() {
    documents::ObjectDocument doc = documents::new_object_document("BALL", config::ColorChart{});
    documents::set_text(doc.description[0], "A ball");
    documents::NamedSection* part = documents::add_section(doc.parts, "SHELL");
    documents::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
    documents::add_line(part->lines, "");
    documents::add_line(part->lines, line_of('Z', 255));
    documents::add_section(doc.parts, "EMPTY");
    documents::add_line(doc.action, "COMPILE");
    documents::add_line(doc.camera, "POSITION 0, 0, -5");
    documents::add_line(doc.light, "LIGHT CAMERA");
    for (int i = 0; i < 768; ++i) doc.color_chart.rgb[i] = static_cast<uint8_t>(63 - i % 64);
    return doc;
}

// The sample files were written by the fixture script straight from the
// layouts; reading and writing them again must reproduce every byte,
// including the bytes after the NUL of the fixed fields.
TEST(document_file, sample_files_survive_a_read_and_write_byte_for_byte) {
    struct Case {
        const char* file;
    } cases[] = {{"sample.WBJ"}, {"sample_no_preview.WBJ"}, {"sample.WNM"}, {"sample.WVF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> original = file_bytes(DocumentsDir / c.file);
        ASSERT_FALSE(original.empty());
        std::vector<uint8_t> written;
        std::string name = c.file;
        if (name.ends_with(".WBJ")) {
            documents::ObjectDocument doc;
            ASSERT_TRUE(documents::parse_object_file(original, doc).ok());
            ASSERT_TRUE(documents::encode_object_file(doc, written));
        } else if (name.ends_with(".WNM")) {
            documents::AnimationDocument doc;
            ASSERT_TRUE(documents::parse_animation_file(original, doc).ok());
            ASSERT_TRUE(documents::encode_animation_file(doc, written));
        } else {
            documents::FrameDocument doc;
            ASSERT_TRUE(documents::parse_frame_file(original, doc).ok());
            ASSERT_TRUE(documents::encode_frame_file(doc, written));
        }
        EXPECT_EQ(written, original);
    }
}

TEST(document_file, sample_object_file_reads_into_its_sections) {
    documents::ObjectDocument doc;
    documents::set_text(doc.name, "WHEELS");
    doc.saved = 0;
    ASSERT_TRUE(documents::read_object_file((DocumentsDir / "sample.WBJ").string(), doc).ok());
    EXPECT_EQ(documents::field_text(doc.name), "WHEELS");  // the name is the caller's, not the file's
    EXPECT_EQ(doc.saved, 1);
    EXPECT_EQ(documents::field_text(doc.description[1]), "on an axle");
    ASSERT_EQ(doc.parts.size(), 2u);
    EXPECT_EQ(documents::field_text(doc.parts[0].name), "WHEEL");
    ASSERT_EQ(doc.parts[0].lines.count(), 4);
    EXPECT_EQ(doc.parts[0].lines.lines[1], "");
    EXPECT_EQ(doc.parts[0].lines.lines[2].size(), 255u);
    EXPECT_EQ(doc.parts[0].lines.lines[3], "COLOR 3\xE3");  // π stays code page 437
    EXPECT_EQ(doc.parts[1].lines.count(), 0);
    EXPECT_EQ(doc.action.lines, std::vector<std::string>{"COMPILE \"WHEEL\""});
    EXPECT_EQ(doc.camera.capacity, documents::MaxCameraLines);
    EXPECT_EQ(doc.color_chart.rgb[65], 1);
    EXPECT_EQ(doc.preview.size(), 1200u);  // a black screen: 200 rows of 6 bytes

    documents::ObjectDocument without;
    ASSERT_TRUE(documents::read_object_file((DocumentsDir / "sample_no_preview.WBJ").string(), without).ok());
    EXPECT_TRUE(without.preview.empty());
}

TEST(document_file, object_layout_puts_counts_lines_chart_and_preview_where_they_belong) {
    documents::ObjectDocument doc = sample_object();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(documents::encode_object_file(doc, bytes));
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(u16_at(bytes, 192), 2);  // parts
    EXPECT_EQ(u16_at(bytes, 194), 1);  // action
    EXPECT_EQ(u16_at(bytes, 196), 1);  // camera
    EXPECT_EQ(u16_at(bytes, 198), 1);  // light
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[200])), "SHELL");
    EXPECT_EQ(u16_at(bytes, 232), 3);                         // lines of SHELL
    EXPECT_EQ(u16_at(bytes, 234), 29);                        // length of its first line, no NUL
    EXPECT_EQ(bytes[236 + 29], 0) << "an empty line is a length of 0";
    // Without a preview the file ends right after the chart.
    EXPECT_EQ(bytes.back(), 63 - 767 % 64);
    const size_t without_preview = bytes.size();

    doc.preview.assign(1200, 7);
    ASSERT_TRUE(documents::encode_object_file(doc, bytes));
    ASSERT_EQ(bytes.size(), without_preview + 4 + 1200);
    EXPECT_EQ(u16_at(bytes, without_preview), 3);
    EXPECT_EQ(u16_at(bytes, without_preview + 2), 1200);

    documents::ObjectDocument back;
    ASSERT_TRUE(documents::parse_object_file(bytes, back).ok());
    EXPECT_EQ(back.preview, doc.preview);
    EXPECT_EQ(back.parts[0].lines.lines, doc.parts[0].lines.lines);
    EXPECT_EQ(back.color_chart.rgb, doc.color_chart.rgb);
}

TEST(document_file, animation_and_frame_layouts) {
    documents::AnimationDocument anim = documents::new_animation_document("ROLL", config::ColorChart{});
    documents::set_text(anim.video_name, "CLIP");
    documents::NamedSection* object = documents::add_section(anim.objects, "BALL");
    documents::add_line(object->lines, line_of('a', 255));
    documents::add_line(anim.camera, "FOCUS 2");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(documents::encode_animation_file(anim, bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[0])), "CLIP");
    EXPECT_EQ(u16_at(bytes, 208), 1);
    EXPECT_EQ(u16_at(bytes, 210), 1);
    EXPECT_EQ(u16_at(bytes, 212), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[214])), "0");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[230])), "1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[238])), "BALL");
    EXPECT_EQ(u16_at(bytes, 270), 1);
    EXPECT_EQ(u16_at(bytes, 272), 255);
    EXPECT_EQ(bytes.size(), 238u + 34 + 257 + 9 + 768);
    documents::AnimationDocument back;
    ASSERT_TRUE(documents::parse_animation_file(bytes, back).ok());
    EXPECT_EQ(back.objects[0].lines.lines[0], line_of('a', 255));
    EXPECT_EQ(documents::field_text(back.frame_count), "1");

    documents::FrameDocument frame = documents::new_frame_document("EDIT");
    documents::add_line(frame.frame, "FILTER");
    documents::add_line(frame.frame, "");
    ASSERT_TRUE(documents::encode_frame_file(frame, bytes));
    ASSERT_EQ(bytes.size(), 192u + 2 + 8 + 2);
    EXPECT_EQ(u16_at(bytes, 192), 2);
    EXPECT_EQ(u16_at(bytes, 194), 6);
    EXPECT_EQ(u16_at(bytes, 202), 0);
}

// Every malformed file is refused with a message that says what is wrong,
// and the document it was read into keeps its contents.
TEST(document_file, malformed_files_are_refused_and_change_nothing) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"object_ends_in_header.WBJ", "File ends early in the description"},
        {"object_ends_in_part_line.WBJ", "File ends early in the object part WHEEL"},
        {"object_ends_in_chart.WBJ", "File ends early in the colour chart"},
        {"object_preview_cut.WBJ", "File ends early in the preview"},
        {"object_preview_marker_only.WBJ", "File ends early in the preview"},
        {"object_too_many_parts.WBJ", "Too many object parts: 31 (at most 30)"},
        {"object_part_too_many_lines.WBJ", "Too many lines in the object part WHEEL: 101 (at most 100)"},
        {"object_camera_too_many_lines.WBJ", "Too many lines in the camera details: 31 (at most 30)"},
        {"object_line_too_long.WBJ", "Line 1 of the action details is too long: 256 characters (at most 255)"},
        {"animation_ends_in_time_details.WNM", "File ends early in the time details"},
        {"animation_ends_in_chart.WNM", "File ends early in the colour chart"},
        {"animation_too_many_objects.WNM", "Too many objects: 31 (at most 30)"},
        {"animation_object_too_many_lines.WNM", "Too many lines in the object CART: 101 (at most 100)"},
        {"animation_light_too_many_lines.WNM", "Too many lines in the light details: 31 (at most 30)"},
        {"frame_empty_file.WVF", "File ends early in the description"},
        {"frame_ends_in_line.WVF", "File ends early in the frame details"},
        {"frame_too_many_lines.WVF", "Too many lines in the frame details: 101 (at most 100)"},
        {"frame_count_beyond_lines.WVF", "File ends early in the frame details"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (DocumentsDir / c.file).string();
        ASSERT_TRUE(fs::exists(path));
        documents::ReadResult result;
        std::string name = c.file;
        if (name.ends_with(".WBJ")) {
            documents::ObjectDocument doc = sample_object();
            doc.saved = 0;
            result = documents::read_object_file(path, doc);
            EXPECT_EQ(doc.parts.size(), 2u);
            EXPECT_EQ(doc.action.lines[0], "COMPILE");
            EXPECT_EQ(doc.saved, 0);
        } else if (name.ends_with(".WNM")) {
            documents::AnimationDocument doc = documents::new_animation_document("KEEP", config::ColorChart{});
            documents::add_line(doc.camera, "FOCUS 1");
            result = documents::read_animation_file(path, doc);
            EXPECT_EQ(documents::field_text(doc.video_name), "KEEP");
            EXPECT_EQ(doc.camera.count(), 1);
        } else {
            documents::FrameDocument doc = documents::new_frame_document("KEEP");
            documents::add_line(doc.frame, "FILTER");
            result = documents::read_frame_file(path, doc);
            EXPECT_EQ(doc.frame.lines, std::vector<std::string>{"FILTER"});
        }
        EXPECT_EQ(result.status, ReadStatus::Malformed);
        EXPECT_EQ(result.message, c.message);
    }
}

// The preview is what the object preview captured; after a save and a load
// it draws the same screen back.
TEST(document_file, captured_preview_survives_the_file_and_draws_back) {
    test_support::install_headless_pc();
    uint8_t* screen = platform::pc().graphics.data();
    for (int i = 0; i < 64000; ++i) screen[i] = static_cast<uint8_t>((i / 7) % 5 == 0 ? i : i / 320);
    const std::vector<uint8_t> shown(screen, screen + 64000);
    std::unique_ptr<video::ScreenImage> image = video::capture_image(0, 0, 320, 200);
    ASSERT_TRUE(image);

    documents::ObjectDocument doc = sample_object();
    ASSERT_TRUE(documents::set_preview(doc, *image));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(documents::encode_object_file(doc, bytes));
    documents::ObjectDocument back;
    ASSERT_TRUE(documents::parse_object_file(bytes, back).ok());
    std::fill(screen, screen + 64000, uint8_t(0));
    std::unique_ptr<video::ScreenImage> drawn = documents::preview_image(back);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(video::draw_image(*drawn));
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), screen));

    // Only a whole screen is a preview; an empty image removes it.
    std::unique_ptr<video::ScreenImage> corner = video::capture_image(0, 0, 10, 10);
    ASSERT_TRUE(corner);
    EXPECT_FALSE(documents::set_preview(back, *corner));
    EXPECT_EQ(back.preview.size(), image->size);
    EXPECT_TRUE(documents::set_preview(back, video::ScreenImage{}));
    EXPECT_TRUE(back.preview.empty());
    EXPECT_EQ(documents::preview_image(back), nullptr);
}

TEST(document_file, compiler_scope_reads_only_header_and_parts) {
    // The object parts are complete although the rest is cut short.
    documents::ObjectDocument doc;
    std::vector<uint8_t> bytes = file_bytes(DocumentsDir / "object_ends_in_chart.WBJ");
    ASSERT_TRUE(documents::parse_object_file(bytes, doc, documents::ObjectReadScope::HeaderAndParts).ok());
    EXPECT_EQ(doc.parts.size(), 2u);
    EXPECT_EQ(doc.action.count() + doc.camera.count() + doc.light.count(), 0);
    EXPECT_TRUE(doc.preview.empty());
}

TEST(document_file, unterminated_fixed_fields_are_cut_to_their_slot) {
    std::vector<uint8_t> bytes = file_bytes(DocumentsDir / "sample.WBJ");
    std::fill(bytes.begin(), bytes.begin() + 48, 'D');
    std::fill(bytes.begin() + 200, bytes.begin() + 232, 'N');
    documents::ObjectDocument doc;
    ASSERT_TRUE(documents::parse_object_file(bytes, doc).ok());
    EXPECT_EQ(documents::field_text(doc.description[0]), std::string(47, 'D'));
    EXPECT_EQ(std::string(doc.parts[0].name), std::string(31, 'N'));
}

TEST(document_file, writer_refuses_what_the_reader_could_not_take_back) {
    std::vector<uint8_t> bytes{1, 2, 3};
    documents::ObjectDocument too_long = sample_object();
    too_long.action.lines.push_back(line_of('x', 256));
    EXPECT_FALSE(documents::encode_object_file(too_long, bytes));

    documents::ObjectDocument too_many = sample_object();
    too_many.camera.lines.assign(31, "FOCUS 1");
    EXPECT_FALSE(documents::encode_object_file(too_many, bytes));

    documents::ObjectDocument big_preview = sample_object();
    big_preview.preview.assign(documents::MaxPreviewBytes + 1, 0);
    EXPECT_FALSE(documents::encode_object_file(big_preview, bytes));

    documents::AnimationDocument objects = documents::new_animation_document("A", config::ColorChart{});
    objects.objects.resize(31);
    EXPECT_FALSE(documents::encode_animation_file(objects, bytes));

    documents::FrameDocument raised = documents::new_frame_document("F");
    raised.frame.capacity = 200;
    raised.frame.lines.assign(101, "FILTER");
    EXPECT_FALSE(documents::encode_frame_file(raised, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(document, sections_keep_their_capacities) {
    documents::DetailSection camera(documents::MaxCameraLines);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(documents::add_line(camera, "FOCUS 1"));
    EXPECT_FALSE(documents::add_line(camera, "FOCUS 2"));
    documents::DetailSection frame(documents::MaxFrameLines);
    EXPECT_TRUE(documents::add_line(frame, line_of('a', 255)));
    EXPECT_FALSE(documents::add_line(frame, line_of('a', 256)));
    EXPECT_EQ(frame.count(), 1);

    std::vector<documents::NamedSection> parts;
    for (int i = 0; i < 30; ++i) ASSERT_NE(documents::add_section(parts, "P"), nullptr);
    EXPECT_EQ(documents::add_section(parts, "P"), nullptr);
    EXPECT_EQ(parts.size(), 30u);
    documents::NamedSection long_name(std::string(40, 'L'));
    EXPECT_EQ(std::string(long_name.name), std::string(31, 'L'));
}

TEST_F(editor_files, opening_a_name_without_a_file_gives_a_new_document) {
    const fs::path before = fs::current_path();
    documents::AnimationDocument anim;
    ASSERT_TRUE(documents::load_animation_document(config_, "ROLL", anim).ok());
    EXPECT_EQ(documents::field_text(anim.name), "ROLL");
    EXPECT_EQ(documents::field_text(anim.video_name), "ROLL");
    EXPECT_EQ(documents::field_text(anim.starting_time), "0");
    EXPECT_EQ(documents::field_text(anim.time_increment), "0");
    EXPECT_EQ(documents::field_text(anim.frame_count), "1");
    EXPECT_EQ(anim.color_chart.rgb, config_.color_chart->rgb);
    EXPECT_EQ(anim.saved, 1);

    documents::ObjectDocument object;
    ASSERT_TRUE(documents::load_object_document(config_, "BALL", object).ok());
    EXPECT_TRUE(object.parts.empty());
    EXPECT_TRUE(object.preview.empty());
    EXPECT_EQ(object.color_chart.rgb, config_.color_chart->rgb);
    EXPECT_EQ(fs::current_path(), before) << "the work directory is looked into, not changed into";
    EXPECT_FALSE(fs::exists(work() / "BALL.WBJ")) << "opening writes nothing";
}

TEST_F(editor_files, saving_and_opening_again_in_the_work_directory) {
    documents::ObjectDocument doc = sample_object();
    doc.preview.assign(1200, 9);
    doc.saved = 0;
    ASSERT_TRUE(documents::store_object_document(config_, doc));
    EXPECT_EQ(doc.saved, 1);
    ASSERT_TRUE(fs::exists(work() / "BALL.WBJ"));

    fs::current_path(root_);  // opening goes to the work directory itself
    documents::ObjectDocument back;
    ASSERT_TRUE(documents::load_object_document(config_, "ball", back).ok());
    EXPECT_EQ(back.parts[0].lines.lines, doc.parts[0].lines.lines);
    EXPECT_EQ(back.preview, doc.preview);
    EXPECT_EQ(back.color_chart.rgb, doc.color_chart.rgb) << "the document's own chart, not the system's";

    documents::FrameDocument frame = documents::new_frame_document("");
    documents::add_line(frame.frame, "FILTER");
    ASSERT_TRUE(documents::store_frame_document(config_, frame));
    EXPECT_EQ(documents::field_text(frame.name), "NONAME");
    EXPECT_TRUE(fs::exists(work() / "NONAME.WVF"));
}

TEST_F(editor_files, a_failed_save_keeps_the_old_file_and_the_document_unsaved) {
    documents::FrameDocument frame = documents::new_frame_document("EDIT");
    documents::add_line(frame.frame, "FILTER");
    ASSERT_TRUE(documents::store_frame_document(config_, frame));
    const std::vector<uint8_t> before = file_bytes(work() / "EDIT.WVF");

    // A document that no longer fits the format is not written at all.
    frame.frame.capacity = 200;
    frame.frame.lines.assign(150, "FILTER");
    frame.saved = 0;
    EXPECT_FALSE(documents::store_frame_document(config_, frame));
    EXPECT_EQ(frame.saved, 0);
    EXPECT_EQ(file_bytes(work() / "EDIT.WVF"), before);

    // A file that cannot be created: a directory stands where the new file
    // would be written.
    fs::create_directories(work() / "EDIT.WVF.new" / "x");
    frame.frame.lines.assign(2, "FILTER");
    EXPECT_FALSE(documents::store_frame_document(config_, frame));
    EXPECT_EQ(frame.saved, 0);
    EXPECT_EQ(file_bytes(work() / "EDIT.WVF"), before);
}

TEST_F(editor_files, names_are_matched_without_regard_to_case_and_refusals_are_reported) {
    fs::copy_file(DocumentsDir / "sample.WVF", work() / "edit.wvf");
    fs::copy_file(DocumentsDir / "frame_too_many_lines.WVF", work() / "BAD.WVF");
    documents::FrameDocument doc;
    ASSERT_TRUE(documents::load_frame_document(config_, "EDIT", doc).ok());
    EXPECT_EQ(doc.frame.count(), 3);
    documents::FrameDocument bad = documents::new_frame_document("OLD");
    documents::ReadResult result = documents::load_frame_document(config_, "BAD", bad);
    EXPECT_EQ(result.status, ReadStatus::Malformed);
    EXPECT_EQ(documents::field_text(bad.name), "OLD");
    // Saving over a file of another spelling replaces it.
    documents::add_line(doc.frame, "SAVECHART");
    ASSERT_TRUE(documents::store_frame_document(config_, doc));
    EXPECT_EQ(platform::list_files(work().string(), "*.WVF"), (std::vector<std::string>{"BAD.WVF", "edit.wvf"}));
    EXPECT_EQ(documents::read_frame_file((work() / "EDIT.WVF").string(), bad).status, ReadStatus::Read);
    EXPECT_EQ(bad.frame.count(), 4);
}

}  // namespace
