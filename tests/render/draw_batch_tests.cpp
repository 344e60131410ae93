// Drawing in bands of rows on several threads leaves every pixel, depth,
// luster entry and the last plotted position as drawing on one thread does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/thread_pool.h"
#include "render/draw_batch.h"
#include "tests/render/part_test_support.h"

namespace {

using render::Point3;

// Everything a primitive can change, byte for byte.
struct Picture {
    std::vector<uint8_t> screen;
    std::vector<uint8_t> depth;  // the bytes of the depths
    std::vector<uint8_t> luster;
    uint32_t last_sx = 0, last_sy = 0;  // the bits of the last plotted position
    int signal = 0;

    static Picture of(const render::DepthBuffer& buffer, int signal = 0) {
        Picture p;
        const auto& graphics = platform::pc().graphics;
        p.screen.assign(graphics.begin(), graphics.end());
        const auto* depth = reinterpret_cast<const uint8_t*>(buffer.depth.data());
        p.depth.assign(depth, depth + sizeof buffer.depth);
        p.luster.assign(buffer.lusters.begin(), buffer.lusters.end());
        std::memcpy(&p.last_sx, &buffer.last_plotted.sx, 4);
        std::memcpy(&p.last_sy, &buffer.last_plotted.sy, 4);
        p.signal = signal;
        return p;
    }
    int drawn() const {
        int n = 0;
        for (uint8_t c : screen) n += c != 0;
        return n;
    }
};

void expect_same(const Picture& serial, const Picture& banded) {
    // Comparing inside EXPECT_TRUE reports a mismatch by its label instead of printing the
    // elements. EXPECT rather than ASSERT lets the remaining parts be compared after one differs.
    EXPECT_TRUE(serial.screen == banded.screen) << "screen";
    EXPECT_TRUE(serial.depth == banded.depth) << "depths";
    EXPECT_TRUE(serial.luster == banded.luster) << "luster map";
    EXPECT_EQ(serial.last_sx, banded.last_sx) << "last plotted sx";
    EXPECT_EQ(serial.last_sy, banded.last_sy) << "last plotted sy";
    EXPECT_EQ(serial.signal, banded.signal) << "signal";
}

// All of these are above 1, because DrawBatch::create gives no batch for a pool of one thread.
constexpr int ThreadCounts[] = {2, 3, 4, 6};

// --- the primitives alone -----------------------------------------------------

// Random points, edges and triangles over and beyond the screen: depths from
// a few values, so that many samples meet at equal depths; vertices in front
// of the near plane; colour 0 among the colours; luster 0 to 3; the steps of
// qualities 0 to 9.9. Drawn at once and through a batch, with flushes
// between, they leave the same bytes after every flush.
TEST(draw_batch, random_primitives_draw_as_on_one_thread) {
    test_support::install_graphics_pc();
    for (const int threads : ThreadCounts) {
        SCOPED_TRACE(threads);
        platform::ThreadPool pool(threads);
        // Declared after the pool it was created on, so it is destroyed first.
        std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
        ASSERT_TRUE(batch);
        auto serial = render::create_depth_buffer();
        auto banded = render::create_depth_buffer();
        ASSERT_TRUE(serial && banded);
        // There is one graphics memory for two histories of drawing. Each history keeps its screen
        // here between rounds and is copied in before its turn and out again afterwards.
        std::vector<uint8_t> serial_screen(render::ScreenPixels, 0), banded_screen(render::ScreenPixels, 0);
        auto& graphics = platform::pc().graphics;

        // A fixed seed makes a failure repeatable, and adding the thread count gives each count
        // its own primitives: 1236 for two threads, 1240 for six.
        std::mt19937 random(uint32_t(1234 + threads));
        auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        // 2.0 stands twice and so comes up twice as often. The 7 passed to pick() below is the
        // length of this array, and the two must change together.
        const float depths[] = {0.5f, 1.0f, 2.0f, 2.0f, 3.0f, 5.0f, -1.0f};
        auto point = [&] {
            const float z = pick(3) == 0 ? depths[pick(7)] : uniform(0.2f, 6.0f);
            // x and y are multiplied by z, so x/z stays within 1.2 and y/z within 0.8 whatever the
            // depth is. Near and far points thus spread over the same range of directions.
            return Point3{uniform(-1.2f, 1.2f) * z, uniform(-0.8f, 0.8f) * z, z};
        };
        for (int round = 0; round < 60; ++round) {
            const int primitives = 1 + pick(120);
            struct Drawn {
                int kind;
                Point3 a, b, c;
                render::ViewRecord view;
                render::PixelStyle style;
            };
            std::vector<Drawn> drawn;
            for (int i = 0; i < primitives; ++i) {
                // Only the step is taken from make_view, and the two scales are fixed. A pick of
                // 37 asks for quality 3.7.
                const render::ViewRecord view{517.2f, 413.8f,
                                              render::make_view({1.0f, 1.0f, {}}, float(pick(100)) / 10.0f).step};
                // Colour 0 comes up once in eight picks on average; the other picks give 1 to 255.
                const render::PixelStyle style{int16_t(pick(8) == 0 ? 0 : 1 + pick(255)), int16_t(pick(4))};
                // Kind 0 is a point, 1 an edge and 2 to 4 a triangle, so about three in five are
                // triangles. A braced list is evaluated from left to right, which keeps the order
                // of the random picks fixed.
                drawn.push_back({pick(5), point(), point(), point(), view, style});
            }
            // Replays the recorded list without taking new random numbers, so both buffers receive
            // the same primitives in the same order.
            auto draw = [&](render::DepthBuffer& depth) {
                for (const Drawn& d : drawn) {
                    if (d.kind == 0) {
                        // plot_point takes no view, so x and y are scaled here instead: an x of
                        // 1.5 is plotted at 150.
                        render::plot_point(d.a[0] * 100.0f, d.a[1] * 100.0f, d.a[2], depth, d.style);
                    } else if (d.kind == 1) {
                        render::draw_edge(d.a, d.b, depth, d.view, d.style);
                    } else {
                        render::fill_triangle(d.a, d.b, d.c, depth, d.view, d.style);
                    }
                }
            };
            std::copy(serial_screen.begin(), serial_screen.end(), graphics.begin());
            draw(*serial);
            // The batched run below draws the list twice, once on each side of its flush, so the
            // serial run does so too. The second pass also meets the depths that the first one
            // left.
            draw(*serial);
            const Picture expected = Picture::of(*serial);
            std::copy(graphics.begin(), graphics.end(), serial_screen.begin());

            std::copy(banded_screen.begin(), banded_screen.end(), graphics.begin());
            // The lambda calls the same drawing functions as the serial run; only the buffer
            // differs. The picture is taken after draw_batched returns, when what was still
            // waiting has been drawn.
            render::draw_batched(*banded, batch.get(), [&] {
                draw(*banded);
                // A flush in the middle, as before a statement that reads.
                render::flush_drawing(*banded);
                draw(*banded);
            });
            const Picture got = Picture::of(*banded);
            std::copy(graphics.begin(), graphics.end(), banded_screen.begin());

            SCOPED_TRACE(round);
            expect_same(expected, got);
            // True in rounds 19, 39 and 59. Twenty rounds pile up on the same depths before a
            // clear, and both buffers must be cleared in the same round. The saved screens are not
            // cleared.
            if (round % 20 == 19) {
                render::clear_depth_buffer(*serial);
                render::clear_depth_buffer(*banded);
            }
        }
        // Two blank screens would compare equal too, so this makes sure that something was drawn.
        EXPECT_GT(Picture::of(*serial).drawn(), 0);
    }
}

// More primitives than a batch holds: the full batch draws itself and goes on.
TEST(draw_batch, a_full_batch_flushes_itself) {
    test_support::install_graphics_pc();
    platform::ThreadPool pool(2);
    std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
    ASSERT_TRUE(batch);
    auto depth = render::create_depth_buffer();
    const render::ViewRecord view{1.0f, 1.0f, 1.0f};
    int most = 0, left = 0;
    render::draw_batched(*depth, batch.get(), [&] {
        // Enough edges to fill the batch twice and leave 100 over.
        for (int i = 0; i < 2 * render::DrawBatch::Capacity + 100; ++i) {
            const float x = float(i % 300 - 150), y = float(i % 190 - 95);
            render::draw_edge({x, y, 1.0f}, {x + 3.0f, y + 2.0f, 1.0f}, *depth, view, {int16_t(1 + i % 200), 1});
            // The size is read after each edge. It can reach Capacity only if a full batch waits
            // for the next edge before it draws itself; drawing as soon as it filled would show
            // Capacity - 1 at most.
            most = std::max(most, batch->size());
        }
        // Read inside the lambda, because draw_batched empties the batch before it returns. The
        // edges numbered Capacity + 1 and 2 * Capacity + 1 each start an emptied batch, so 100
        // remain.
        left = batch->size();
    });
    EXPECT_EQ(most, render::DrawBatch::Capacity);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(batch->size(), 0);
    EXPECT_EQ(depth->batch, nullptr);
}

// The calling thread may wait for a key in the middle of the drawing
// (DIAGNOSE, COLORCHART, MOUSE, a question): the drawing threads then go to
// sleep after a watch, so that a second of waiting costs the process far
// less than a second of a core, and wake for what is recorded after it.
TEST(draw_batch, threads_take_no_core_while_the_drawing_waits) {
    test_support::install_graphics_pc();
    platform::ThreadPool pool(4);
    std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
    ASSERT_TRUE(batch);
    auto depth = render::create_depth_buffer();
    const render::ViewRecord view{1.0f, 1.0f, 1.0f};
    const auto cpu_seconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    double waited_cpu = 0;
    render::draw_batched(*depth, batch.get(), [&] {
        render::draw_edge({-50.0f, -50.0f, 1.0f}, {50.0f, 50.0f, 1.0f}, *depth, view, {7, 1});
        render::flush_drawing(*depth);
        const double before = cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        waited_cpu = cpu_seconds() - before;
        render::draw_edge({-50.0f, 50.0f, 1.0f}, {50.0f, -50.0f, 1.0f}, *depth, view, {9, 1});
    });
    // Three threads watching for 5 ms at most each, then asleep.
    EXPECT_LT(waited_cpu, 0.1);
    EXPECT_EQ(platform::pc().graphics[size_t(150 * 320 + 210)], 9);  // drawn after the wait
}

TEST(draw_batch, one_thread_has_no_batch) {
    // PartPictures::draw relies on this: with one thread it hands draw_batched a null batch and
    // gets the serial picture to compare with.
    platform::ThreadPool pool(1);
    EXPECT_FALSE(render::DrawBatch::create(pool));
}

// --- the screen as the window shows it ----------------------------------------

// A PC whose keyboard poll shows the graphics screen, as the window's does,
// unless the screen is drawn elsewhere; at every poll it notes whether the
// batch held primitives that the other threads may be drawing.
class ShowingPc : public platform::HeadlessPc {
public:
    ShowingPc() : HeadlessPc({}) {}
    const render::DepthBuffer* watched = nullptr;
    int shown = 0, deferred = 0;
    int shown_while_drawing = 0, deferred_while_idle = 0;
    std::vector<uint8_t> picture;

protected:
    void poll() override {
        const bool drawing = watched && watched->batch && watched->batch->size() > 0;
        if (graphics_drawn_elsewhere()) {
            ++deferred;
            deferred_while_idle += !drawing;
        } else {
            ++shown;
            shown_while_drawing += drawing;
            picture.assign(graphics.begin(), graphics.end());
        }
    }
};

class ShownBetweenBatches : public part_test::PartWorld {};

// A part that records primitives over many polls, reads a pixel (which
// flushes) and goes on; a second one that fills the batch, which then
// flushes itself. The poll finds the screen drawn elsewhere exactly while
// primitives wait, and the first poll after the end of the drawing shows
// all of it.
TEST_F(ShownBetweenBatches, the_poll_shows_the_screen_only_between_batches) {
    add_part("P", {"MODE 16", "COLOR 120", "SPHERE A, B AT 0, 0, 6 SIZE 1.2", "  COLOR 120 + INT(A * 2)",
                   "X = PIXEL 160, 100", "COLOR 140", "SPHERE A, B AT 0.5, 0.5, 5 SIZE 1", "  COLOR 140 + INT(B * 3)"});
    add_part("F", {"MODE 99", "COLOR 150", "SPHERE A, B AT 0, 0, 12 SIZE 3", "  COLOR 150 + INT(B * 3)"});
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        auto machine = std::make_unique<ShowingPc>();
        ShowingPc& pc = *machine;
        machine->on_script_end = [] {};
        machine->set_mode(platform::VideoMode::Graphics);
        platform::install_pc(std::move(machine));
        render::clear_depth_buffer(*depth);
        pc.watched = depth.get();

        platform::ThreadPool pool(threads);
        std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
        ASSERT_TRUE(batch);
        render::draw_batched(*depth, batch.get(), [&] {
            for (int part = 0; part < 2; ++part)
                render::run_object_part(&globals, state, config, glyphs, *depth, camera, part, object, object_list,
                                        primitives);
        });
        EXPECT_EQ(take(), 0);
        EXPECT_GT(pc.deferred, 100);
        EXPECT_GT(pc.shown, 0);
        EXPECT_EQ(pc.shown_while_drawing, 0);
        EXPECT_EQ(pc.deferred_while_idle, 0);
        EXPECT_FALSE(pc.graphics_drawn_elsewhere());
        EXPECT_FALSE(pc.key_waiting());  // the poll after the drawing
        EXPECT_TRUE(pc.picture == std::vector<uint8_t>(pc.graphics.begin(), pc.graphics.end()));
    }
}

// --- whole object parts -------------------------------------------------------

// The PC's idle, where DIAGNOSE waits for its key: the screen as DIAGNOSE
// shows it is kept, and Enter lets the run go on.
class DiagnoseWatch : public platform::HeadlessPc {
public:
    DiagnoseWatch() : HeadlessPc({}) {}
    void idle() override {
        // Copied before the key is queued, while the screen is still the one being waited on. Each
        // call of idle() adds one entry.
        shown.emplace_back(graphics.begin(), graphics.end());
        queue_key(' ');
    }
    std::vector<std::vector<uint8_t>> shown;
};

// A key pressed at the run's keyboard poll number `polls`.
class KeyAtPoll : public platform::HeadlessPc {
public:
    explicit KeyAtPoll(int polls) : HeadlessPc({}), polls_left_(polls) {}

protected:
    void poll() override {
        // The counter stops at 0, so one key at most is queued. Starting from 120, the 120th poll
        // queues it.
        if (polls_left_ > 0 && --polls_left_ == 0) queue_key('x');
    }

private:
    int polls_left_;
};

// The action lines become the object's action details, and each entry of parts is a part's name
// with its lines. A key_at_poll above 0 also selects KeyAtPoll as the machine in place of
// DiagnoseWatch.
struct PartCase {
    const char* name;
    std::vector<const char*> action;
    std::vector<std::pair<const char*, std::vector<const char*>>> parts;
    int key_at_poll = 0;  // 0: no key
};

// The picture a run of these action details and parts leaves, on one thread
// (threads 1) or drawn in bands on `threads`, and what DIAGNOSE showed.
class PartPictures : public part_test::PartWorld {
protected:
    Picture draw(const PartCase& c, int threads, std::vector<std::vector<uint8_t>>* diagnosed = nullptr) {
        std::unique_ptr<platform::HeadlessPc> machine;
        DiagnoseWatch* watch = nullptr;
        if (c.key_at_poll > 0) {
            machine = std::make_unique<KeyAtPoll>(c.key_at_poll);
        } else {
            auto w = std::make_unique<DiagnoseWatch>();
            watch = w.get();
            machine = std::move(w);
        }
        machine->on_script_end = [] {};
        machine->set_mode(platform::VideoMode::Graphics);
        platform::install_pc(std::move(machine));
        depth = render::create_depth_buffer();
        object = documents::ObjectDocument{};
        globals = language::GlobalVariableTable{};
        state.random_state = 1;
        for (const auto& [name, lines] : c.parts) {
            documents::NamedSection* part = documents::add_section(object.parts, name);
            for (const char* line : lines) documents::add_line(part->lines, line);
        }
        for (const char* line : c.action) documents::add_line(object.action, line);
        std::vector<language::TokenLine> tokens;
        for (std::string& text : object.action.lines) tokens.push_back(language::tokenize_line(text.data()));

        platform::ThreadPool pool(threads);
        std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
        EXPECT_EQ(batch != nullptr, threads > 1);
        render::draw_batched(*depth, batch.get(), [&] {
            render::run_action_details(&globals, state, config, glyphs, *depth, camera, object, object_list, tokens);
        });
        EXPECT_EQ(depth->batch, nullptr);
        if (diagnosed && watch) *diagnosed = watch->shown;
        return Picture::of(*depth, take());
    }
};

// The order matters: the last test picks the DIAGNOSE case by index 7 and the pending key by index
// 12, so new cases belong at the end. In the first case the point 0, 0 lies inside all three
// shapes at depth 5, so its colour depends on the order of the statements. In the run-time error
// case, index 11 lies outside A[10], with polygons before and after it.
const PartCase PartCases[] = {
    {"equal depths from different statements",
     {"COMPILE"},
     {{"P",
       {"COLOR 40", "POLYGON -1, -1, 5 : 1, -1, 5 : 1, 1, 5 : -1, 1, 5", "COLOR 60", "LUSTER 1",
        "POLYGON -1.5, -0.5, 5 : 0.5, -0.5, 5 : 0.5, 1.5, 5", "COLOR 80", "LUSTER 2",
        "POLYGON -0.2, -1.5, 5 : 1.5, -1.5, 5 : 1.5, 0.3, 5 : -0.2, 0.3, 5"}}}},
    {"edges and fills on the same pixels, wire and filled",
     {"COMPILE"},
     {{"P",
       {"LUSTER 2", "WIRE", "COLOR 33", "POLYGON -1, -1, 4 : 1, -1, 4.5 : 0, 1, 5", "NORMAL", "COLOR 50",
        "POLYGON -1, -1, 4 : 1, -1, 4.5 : 0, 1, 5", "WIRE", "COLOR 70", "POLYGON -1, -1, 4 : 1, -1, 4.5 : 0, 1, 5"}}}},
    {"triangles across the bands and the near plane",
     {"COMPILE"},
     {{"P",
       {"COLOR 90", "POLYGON -3, -2, 0.5 : 3, -1, 6 : 0, 2, 4", "COLOR 91",
        "POLYGON -1, 1, -2 : 2, 0.5, 3 : -2, -1, 5 : -0.5, -2, 0.2", "COLOR 92",
        "POLYGON 0, 0, 0.9 : 4, 3, 0.5 : -4, 3, 8", "PLOT 0, 0, 3", "PLOT 50, 50, 3", "PLOT 0.1, 0.1, 0.5"}}}},
    {"a sphere at quality 0", {"QUALITY 0", "COMPILE"}, {{"S", {"MODE 12", "COLOR 120", "SPHERE A, B AT 0, 0, 6 SIZE 1.2", "  COLOR 120 + INT(A * 2)"}}}},
    {"a sphere at quality 5", {"QUALITY 5", "COMPILE"}, {{"S", {"MODE 12", "LUSTER 1", "COLOR 130", "SPHERE A, B AT 0.5, 0, 6 SIZE 1.2", "  COLOR 130 + INT(B * 4)"}}}},
    {"a sphere at quality 9", {"QUALITY 9", "COMPILE"}, {{"S", {"MODE 20", "LUSTER 2", "COLOR 140", "SPHERE A, B AT 0, 0.5, 6 SIZE 1.4", "  IF A > 1", "    COLOR 141"}}}},
    {"more surface than a batch holds, in many small triangles",
     {"COMPILE"},
     {{"S", {"MODE 99", "COLOR 150", "SPHERE A, B AT 0, 0, 12 SIZE 3", "  COLOR 150 + INT(B * 3)"}},
      {"T", {"MODE 40", "COLOR 170", "CYLINDER A, B, C, D AT 0, 0, 0 SIZE 0.2, 1, 1.4", "  X = B", "  Y = A - 0.3", "  Z = C + 11"}}}},
    {"DIAGNOSE after a batch shows the last plotted position",
     {"COMPILE"},
     {{"P",
       {"COLOR 60", "POLYGON -1, -1, 5 : 1, -1, 5 : 0.3, 1, 5", "DIAGNOSE \"HERE\"", "COLOR 61",
        "POLYGON -1, 1, 5 : 1, 1, 5 : 0, -1, 6", "DIAGNOSE \"THERE\""}}}},
    {"a depth read and a pixel read in the middle of a part",
     {"COMPILE"},
     {{"P",
       {"COLOR 70", "POLYGON -1, -1, 5 : 1, -1, 5 : 0, 1, 5", "ZBUFFER 160, 100, U, V, W", "COLOR 16 + INT(W * 10)",
        "POLYGON -2, -1, 5.5 : 0, -1, 4 : -1, 1, 5", "X = PIXEL 160, 100", "COLOR X + 1",
        "POLYGON 0, -1, 4.5 : 2, 0, 4.5 : 0, 1, 4.5", "IF PIXEL 150, 100 > 0 LET Y = 1", "DISTANCE 160, 100, 1",
        "POLYGON -1, -1, 3 : 1, -1, 3 : 0, 1, 3"}}}},
    {"PIXEL in the middle of a part",
     {"COMPILE"},
     {{"P", {"COLOR 70", "POLYGON -1, -1, 5 : 1, -1, 5 : 0, 1, 5", "PIXEL 160, 100, 5", "PIXEL 100, 100, 6", "COLOR 71",
             "POLYGON -1, -1, 6 : 1, -1, 6 : 0, 1, 4"}}}},
    {"GAPFILL between objects' parts",
     {"COMPILE \"A\"", "GAPFILL", "COMPILE \"B\""},
     {{"A", {"MODE 30", "COLOR 80", "LUSTER 1", "SPHERE A, B AT 0, 0, 7 SIZE 2", "  COLOR 80 + INT(A)"}},
      {"B", {"MODE 30", "COLOR 96", "LUSTER 2", "DISK A, B, C, D AT 0, 0 SIZE 2, 0.5", "  X = A", "  Y = B", "  Z = 6"}}}},
    {"a run-time error in the middle of a part",
     {"COMPILE"},
     {{"P", {"FLOAT A[10]", "COLOR 70", "POLYGON -1, -1, 5 : 1, -1, 5 : 0, 1, 5", "COLOR 72",
             "POLYGON -2, -1, 4 : 1, 1, 5 : 0, 1, 5", "A[11] = 1", "POLYGON -3, -1, 3 : 3, -1, 3 : 0, 2, 3"}}}},
    {"a key pending in the middle of a frame",
     {"COMPILE"},
     {{"S", {"MODE 16", "COLOR 120", "SPHERE A, B AT 0, 0, 6 SIZE 1.2", "  COLOR 120 + INT(A * 2)"}}},
     120},
};

TEST_F(PartPictures, every_part_draws_as_on_one_thread) {
    for (const PartCase& c : PartCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> diagnosed_serial, diagnosed_banded;
        // Drawn once per case and compared with the picture from each thread count.
        const Picture serial = draw(c, 1, &diagnosed_serial);
        EXPECT_GT(serial.drawn(), 0);
        for (const int threads : ThreadCounts) {
            SCOPED_TRACE(threads);
            expect_same(serial, draw(c, threads, &diagnosed_banded));
            // Under a KeyAtPoll machine both lists stay empty and compare equal.
            EXPECT_TRUE(diagnosed_serial == diagnosed_banded) << "the screen DIAGNOSE showed";
        }
    }
}

// The cases above reach what they are meant to: DIAGNOSE showed its text,
// and the break came before the end of the frame.
TEST_F(PartPictures, the_cases_reach_diagnose_and_the_break) {
    std::vector<std::vector<uint8_t>> diagnosed;
    draw(PartCases[7], 2, &diagnosed);
    // The part holds two DIAGNOSE statements, and each one should have waited in idle() once.
    EXPECT_EQ(diagnosed.size(), 2u);
    // The same parts as the case with the key, but with key_at_poll 0, so the frame runs to its
    // end.
    const Picture whole = draw({"", {"COMPILE"}, PartCases[12].parts, 0}, 2);
    const Picture broken = draw(PartCases[12], 2);
    EXPECT_NE(broken.signal, 0);
    // Together with the check below, this shows that the key arrived after drawing began and
    // before it ended. If the number of polls in a frame changes, the 120 in the case may have to
    // change with it.
    EXPECT_LT(broken.drawn(), whole.drawn());
    EXPECT_GT(broken.drawn(), 0);
}

}  // namespace
