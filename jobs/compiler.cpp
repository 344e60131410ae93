#include "jobs/compiler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "documents/document_file.h"
#include "jobs/compile_lock.h"
#include "jobs/frame_slots.h"
#include "jobs/frame_writer.h"
#include "language/evaluator.h"
#include "language/frame_dependency.h"
#include "language/lexer.h"
#include "language/syntax_checker.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/camera_light.h"
#include "render/draw_batch.h"
#include "render/interval_shading.h"
#include "render/object_driver.h"
#include "render/rasteriser.h"
#include "platform/host_files.h"
#include "platform/graphics.h"
#include "platform/cores.h"
#include "platform/thread_pool.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace jobs {

using language::GlobalVariableTable;
using language::TokenLine;

namespace {

// The tokens of one detail list for one run. The lexer changes the lines in
// place (letters of variables become upper case), as the editors expect of
// every run.
class TokenizedLines {
public:
    // False when the run is to stop afterwards (the lexer ran out of
    // memory, or a failure or key was pending before).
    bool tokenize(language::RunState& state, std::vector<std::string>& lines) {
        tokens_.clear();
        tokens_.reserve(lines.size());
        for (std::string& line : lines) {
            tokens_.push_back(language::tokenize_line(line.data()));
            if (!tokens_.back()) state.raise(platform::SignalOutOfMemoryLines);
        }
        return !state.stop_pending();
    }
    std::span<TokenLine> span() { return tokens_; }
    void release() { tokens_.clear(); }

private:
    std::vector<TokenLine> tokens_;
};

// A time detail as the C library reads decimal text: leading blanks, then
// as much of a number as there is (nothing: 0).
float decimal_number(const char (&field)[documents::TimeTextBytes]) {
    const std::string text(documents::field_text(field));
    return std::strtof(text.c_str(), nullptr);
}

int decimal_integer(const char (&field)[documents::TimeTextBytes]) {
    const std::string text(documents::field_text(field));
    return std::atoi(text.c_str());
}

bool starts_with_separator(const char* name) { return static_cast<unsigned char>(name[0]) == documents::SeparatorChar; }

void run_camera(language::RunState& state, render::CameraRecord& camera, render::DepthBuffer& depth,
                std::vector<std::string>& lines, GlobalVariableTable& table) {
    TokenizedLines tokens;
    if (tokens.tokenize(state, lines)) render::run_camera_details(state, camera, depth, tokens.span(), &table);
}

void run_lights(language::RunState& state, const config::Configuration& config, const render::CameraRecord& camera,
                const render::DepthBuffer& depth, std::vector<std::string>& lines, GlobalVariableTable& table,
                platform::ThreadPool* pool, render::LightReuse* reuse = nullptr) {
    if (state.stop_pending() || lines.empty()) return;
    TokenizedLines tokens;
    if (tokens.tokenize(state, lines))
        render::run_light_details(state, config.shading_mode, camera, depth, tokens.span(), &table, pool, reuse);
}

// The threads of one run, started once: starting two threads costs about
// as much as a lit pixel's row, but a compile lights hundreds of frames.
int run_threads(RunDialog& dialog) { return std::max(1, dialog.threads()); }

// The threads that light and draw the frames of a compile that makes them
// one at a time: a frame's bands and lit rows share out over more for less
// than the wake-ups and the watching cost. BOUNCE on four pinned cores took
// 0.12 / 0.08-0.10 / 0.09-0.10 / 0.09-0.10 s on 1, 2, 3 and 4 threads, for
// 0.11 / 0.15 / 0.24 / 0.32 s of CPU.
constexpr int SequentialThreadCap = 2;

int32_t elapsed_seconds(uint64_t t0, uint64_t t1) { return int32_t((t1 - t0) / 1000 + 1); }

// The object files of one compile, each read and checked once and handed
// to every frame as a fresh copy of what was read, so that a frame sees
// exactly what load_object_file would give it. A file is read again when
// its stamp (identity, size, times) changed, or when a WRITE of a data file
// ran since it was read: WRITE may replace an object file, and two writes
// within one tick of the file system's clock can leave the same stamp.
// Only a file read without a failure is kept; a missing one or one with a
// syntax error ends the compile anyway. On SCENE (4 objects, 40 frames)
// this takes 37 000 instructions and 8 system calls off every object of
// every frame: the copy and the stamp cost 4 000 where the read and the
// line check cost 41 000.
class ObjectFiles {
public:
    std::unique_ptr<ObjectFile> load(const config::Configuration& config, language::RunState& state,
                                     std::string_view name) {
        std::optional<platform::FileStamp> stamp;
        if (documents::is_file_name(name))
            stamp = platform::file_stamp(config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ"));
        Entry* entry = nullptr;
        for (Entry& e : entries_)
            if (e.name == name) entry = &e;
        if (entry && stamp && entry->stamp == *stamp && entry->writes == state.data_files_written)
            return std::make_unique<ObjectFile>(entry->object);

        // The stamp is taken before the read: a file changed in between is
        // read again at the next frame.
        std::unique_ptr<ObjectFile> object = load_object_file(config, state, name);
        if (!object || state.failed() || !stamp) return object;
        if (!entry) entry = &entries_.emplace_back();
        entry->name = std::string(name);
        entry->stamp = *stamp;
        entry->writes = state.data_files_written;
        entry->object = *object;
        return object;
    }

private:
    struct Entry {
        std::string name;
        platform::FileStamp stamp;
        uint32_t writes = 0;
        ObjectFile object;
    };
    std::vector<Entry> entries_;
};

// The state of one compile between its steps.
struct Compile {
    Compile(config::Configuration& c, const language::GlyphTable& g, documents::AnimationDocument& a, RunDialog& d)
        : config(c), glyphs(g), animation(a), dialog(d), threads(run_threads(d)) {}
    config::Configuration& config;
    language::RunState state;
    const language::GlyphTable& glyphs;
    documents::AnimationDocument& animation;
    RunDialog& dialog;
    const int threads;  // the run's, as the dialog gives them
    // Made with the first frame made one at a time (a compile that makes
    // its frames several at once has threads of its own): the threads
    // that light the frames and draw them in bands of rows.
    std::unique_ptr<platform::ThreadPool> pool;
    std::unique_ptr<render::DrawBatch> draw_batch;  // none on one thread
    std::unique_ptr<render::DepthBuffer> depth;     // of the frames made one at a time
    // The last frame's lit pixels, for the unchanged pixels of the next;
    // none when the dialog wants every pixel lit.
    render::LightReuse light_reuse;
    render::LightReuse* reuse() { return dialog.lit_pixel_reuse() == LitPixelReuse::On ? &light_reuse : nullptr; }
    std::string video_name;  // the host path of the video file, in the video directory
    float time_step = 0;
    float current_time = 0;
    int frame_total = 0;
    int frame = 0;
    uint32_t total_size = 0;
    int object_index = 0;
    int written_object_index = 0;  // object_index after the frame in the writer was drawn
    bool frames_begun = false;  // a frame was begun: the break names a place
    // The frames go after those of another run: no continuation file can
    // say where in the animation the file's frames stand, so none is kept.
    bool appending = false;
    video::AppendPosition appended;  // the video file after this compile's last frame
    ObjectFiles object_files;
    // What makes the frames depend on one another (empty: nothing), found
    // on a thread of its own while the compile waits for the disk; none
    // when the frames are made one at a time anyway.
    std::future<std::string> dependency;
};

// What one frame is made with besides the compile's documents: the run's
// state (whose screen the frame is drawn into), the object files read, and
// the threads and the lit pixels kept from the frame before on the thread
// that makes it. A compile that makes its frames one at a time has one; one
// that makes several at once has one for each thread.
struct FrameTools {
    language::RunState& state;
    ObjectFiles& object_files;
    platform::ThreadPool* pool;     // lights the frame; null: this thread alone
    render::DrawBatch* draw_batch;  // draws it in bands; null: this thread alone
    render::LightReuse* reuse;      // none: every pixel lit
    int& object_index;              // the entry being run, as Compile counts it
    std::unique_ptr<render::DepthBuffer>& depth;  // kept from frame to frame; none before the first
};

FrameTools sequential_tools(Compile& run) {
    if (!run.pool) {
        run.pool = std::make_unique<platform::ThreadPool>(std::min(run.threads, SequentialThreadCap));
        run.draw_batch = render::DrawBatch::create(*run.pool);
    }
    return FrameTools{run.state, run.object_files, run.pool.get(), run.draw_batch.get(),
                      run.reuse(), run.object_index, run.depth};
}

// Steps of the frame loop that draw one frame into the screen and the
// DepthBuffer. Leaves a failure or a key pending when the frame is abandoned.
// The lines are the animation's own (the lexer changes them in place, as
// the editors expect) or, on a thread beside the main flow, a copy.
void draw_frame(const Compile& run, FrameTools tools, documents::AnimationDocument& animation,
                GlobalVariableTable& table, render::CameraRecord& camera) {
    const config::Configuration& config = run.config;
    language::RunState& state = tools.state;
    if (tools.depth)
        render::reset_depth_buffer(*tools.depth);
    else
        tools.depth = render::create_depth_buffer();
    if (!tools.depth) {
        state.raise(platform::SignalOutOfMemory);
        return;
    }
    render::DepthBuffer* const depth = tools.depth.get();
    depth->screen = state.screen;
    tools.object_index = 0;
    run_camera(state, camera, *depth, animation.camera.lines, table);

    const int objects = static_cast<int>(animation.objects.size());
    // The objects are drawn on the pool's other threads while this one
    // interprets them, and the frame is whole before it is lit, also after
    // a break.
    render::draw_batched(*depth, tools.draw_batch, [&] {
        while (!state.stop_pending() && tools.object_index < objects &&
               !starts_with_separator(animation.objects[size_t(tools.object_index)].name)) {
            documents::NamedSection& entry = animation.objects[size_t(tools.object_index)];
            TokenizedLines tokens;
            if (tokens.tokenize(state, entry.lines.lines)) {
                std::unique_ptr<ObjectFile> object =
                    tools.object_files.load(config, state, documents::field_text(entry.name));
                if (object) {
                    render::run_action_details(&table, state, run.config, run.glyphs, *depth, camera,
                                               object->document, object->position_list, tokens.span());
                    free_object_file(object);
                }
            }
            tokens.release();
            ++tools.object_index;
        }
    });
    run_lights(state, config, camera, *depth, animation.light.lines, table, tools.pool, tools.reuse);
}

// A continued compile goes on from the continuation file, which holds the
// state after frame table.frame_number (16 bits, as stored; -1 for the
// state before frame 0, which a compile from the start saves first). A run
// killed between writing a frame and saving the state after it leaves the
// video file one frame ahead: that frame is cut off and compiled again,
// frame 0 too, and the dialog says so. Any other disagreement (frames missing, or frames of
// another run after them) cannot be continued, and the file stays. With
// no frame left to compile, the frames are left as they are.
//
// The frames go on as the unbroken compile would have drawn them: TIME from
// the last written frame's plus INC, the running sum the frame loop adds,
// and RND from the state that frame left (when the RND file keeps it).
void resume(Compile& run, GlobalVariableTable& table, int& done) {
    if (done >= run.frame_total) return;
    if (!load_globals(run.config, table, run.animation.video_name)) {
        run.state.raise(platform::SignalCannotContinue);
        return;
    }
    if (table.frame_number != int16_t(done - 1)) {
        if (table.frame_number != int16_t(done - 2)) {
            run.state.raise(platform::SignalCannotContinue);
            return;
        }
        if (!video::cut_video_file(run.video_name, done - 1)) {
            run.state.raise(platform::SignalVideoFrame);
            return;
        }
        --done;
        video::scan_video_file(run.video_name, run.total_size);
        run.dialog.video_cut_back(done);
    }
    if (done == 0) return;
    run.current_time = table.current_time + run.time_step;
    const std::optional<uint32_t> random_state =
        load_random_state(run.config, run.animation.video_name, table.frame_number);
    if (random_state) run.state.random_state = *random_state;
}

// Takes what became of the frame handed to the writer last and acts as the
// compile acted when it wrote its frames itself: a frame written is counted
// and reported; a failure breaks the compile at the frame whose writing
// failed, in place of anything the frame drawn since then raised, since it
// came first. False then.
bool take_written(Compile& run, FrameWriter& writer) {
    FrameWriter::Written written;
    {
        // A second Ctrl-C ends the process, but not while a frame is being
        // written: it waits here with the main flow.
        const platform::HeldOutsideSignals held;
        written = writer.take_written();
    }
    if (written.frame < 0) return true;
    run.total_size += written.size;
    if (written.signal == 0) {
        run.dialog.frame_written(written.frame, run.frame_total);
        return true;
    }
    run.state.cancel_from_thread();
    // Without the continuation file the compile could not be continued
    // from here, so a failed write ends it like a failed append.
    if (written.continuation_failed || written.random_failed) {
        run.state.error_message =
            std::string("Cannot write ") + (written.random_failed ? RandomFileName : ContinuationFileName);
        run.state.error_line = -1;  // no line of the details failed
    }
    run.state.replace(written.signal);
    run.frame = written.frame;
    run.object_index = run.written_object_index;
    return false;
}

// Whether the compile makes several frames at once: on more than one
// thread, with more than one frame to make, and only when no frame can see
// what the frames before it did (language/frame_dependency.h).
bool frames_in_parallel(Compile& run) {
    // Waited for in any case: the frames change the lines it reads as they
    // tokenize them.
    if (!run.dependency.valid()) return false;
    const std::string dependency = run.dependency.get();
    return run.threads > 1 && run.frame_total - run.frame > 1 && dependency.empty();
}

// How many frame threads make `frames` frames of a run of `threads`
// threads: no more than the frames, and no more than the cores the process
// may run on (a thread beyond them only waits for a core and keeps the
// main flow, which writes the frames, waiting too), but two at least, since
// one would only make the frames one at a time. On four pinned cores BENCH
// took 0.072 s (median of eight) on four frame threads with the frames
// written by the main flow, 0.077 s on three, and 0.088 s on three with a
// writer thread beside them, whose every wake-up waited for a core.
int frame_threads(int threads, int frames) {
    return std::max(2, std::min({threads, frames, platform::allowed_cores()}));
}

// What each thread of a compile that makes several frames at once keeps
// from frame to frame: a copy of the animation's lines (the lexer changes
// the lines it reads), the object files it has read, the lit pixels of the
// last frame it made and its camera.
struct FrameThread {
    explicit FrameThread(const documents::AnimationDocument& a) : animation(a) {}
    documents::AnimationDocument animation;
    ObjectFiles object_files;
    render::LightReuse reuse;
    render::CameraRecord camera;
    std::unique_ptr<render::DepthBuffer> depth;
};

// The step of the frame loop that hands frame run.frame, made, to the
// writer, after the frame before is written: false when the compile breaks
// there instead (the frame abandoned by a break, or a key pressed as the
// frame before was reported or while it was written; the frame is not
// written then).
// The frame is the screen, or its encoding when one is given.
bool hand_over(Compile& run, FrameWriter& writer, const GlobalVariableTable& table, const uint8_t* screen,
               video::EncodedFrame* encoded = nullptr) {
    const bool abandoned = run.state.stop_pending();
    if (!take_written(run, writer) || abandoned || run.state.stop_pending()) return false;
    run.written_object_index = run.object_index;
    if (encoded)
        writer.hand_over(run.frame, *encoded, run.animation.color_chart, table, run.animation.video_name,
                         run.state.random_state);
    else
        writer.hand_over(run.frame, screen, run.animation.color_chart, table, run.animation.video_name,
                         run.state.random_state);
    return true;
}

// Frames made several at once (jobs/frame_slots.h), each on one thread into
// a screen and a run state of its own, and taken in their order by this
// loop, which goes as the sequential one does: the frame's end taken over
// into the compile's state, then the same hand-over, so that a break
// leaves the files and the report of a sequential compile. Every frame's
// TIME is the running sum the sequential loop adds, taken before any frame
// is made. The display shows each frame as it is handed over.
void make_frames_in_parallel(Compile& run, GlobalVariableTable& table, FrameWriter& writer) {
    // The lexer's changes reach the animation's own lines once, and every
    // thread's copy has them already.
    for (std::vector<std::string>* lines : {&run.animation.camera.lines, &run.animation.light.lines}) {
        TokenizedLines tokens;
        tokens.tokenize(run.state, *lines);
    }
    for (documents::NamedSection& entry : run.animation.objects) {
        TokenizedLines tokens;
        tokens.tokenize(run.state, entry.lines.lines);
    }
    const int first = run.frame;
    std::vector<float> times;
    for (float time = run.current_time; int(times.size()) < run.frame_total - first; time += run.time_step)
        times.push_back(time);
    // The frame threads 1..threads beside the main flow, which hands the
    // frames over and polls the keyboard meanwhile: it sleeps most of the
    // time.
    const int threads = frame_threads(run.threads, run.frame_total - first);
    std::vector<std::unique_ptr<FrameThread>> own(size_t(threads) + 1);
    for (int t = 1; t <= threads; ++t) own[size_t(t)] = std::make_unique<FrameThread>(run.animation);
    std::vector<render::LitPixelCounts> counts(size_t(threads) + 1);
    const GlobalVariableTable start_table = table;
    const uint32_t random_state = run.state.random_state;
    const bool reusing = run.reuse() != nullptr;

    FrameSlots slots(first, run.frame_total, threads, [&](FrameSlots::Slot& slot, int frame, int thread) {
        FrameThread& mine = *own[size_t(thread)];
        slot.state->random_state = random_state;
        GlobalVariableTable frame_table = start_table;
        frame_table.current_time = times[size_t(frame - first)];
        frame_table.frame_number = int16_t(frame);
        const FrameTools tools{*slot.state, mine.object_files, nullptr, nullptr, reusing ? &mine.reuse : nullptr,
                               slot.object_index, mine.depth};
        draw_frame(run, tools, mine.animation, frame_table, mine.camera);
        // Encoded here, so that the writer only writes: on four threads it
        // would otherwise take longer over a frame than the threads do.
        if (!slot.state->stop_flagged()) slot.encoded.encode(slot.screen.data());
    });
    // A frame thread ends as soon as no frame is left to begin, and frees
    // what it kept itself: the main flow, still writing the last frames,
    // then finds it ended. Joined by a pool, the threads took 0.5 ms to end
    // after the last frame of BENCH on four cores, and freeing their state
    // 0.3 ms more.
    std::vector<std::thread> workers;
    for (int t = 1; t <= threads; ++t)
        workers.emplace_back([&, t] {
            slots.work(t);
            counts[size_t(t)] = own[size_t(t)]->reuse.counts();
            own[size_t(t)].reset();
        });
    const auto poll = [&run] { run.state.stop_pending(); };
    for (; run.frame < run.frame_total; ++run.frame, run.current_time += run.time_step) {
        if (run.state.stop_pending()) break;
        FrameSlots::Slot* slot = slots.take(run.frame, poll);
        if (!slot) break;
        run.frames_begun = true;
        table.current_time = run.current_time;
        table.frame_number = int16_t(run.frame);
        run.object_index = slot->object_index;
        run.state.take_over(*slot->state);
        render::add_tally(run.state.shading_tally, slot->state->shading_tally);
        if (!hand_over(run, writer, table, slot->screen.data(), &slot->encoded)) break;
        std::copy(slot->screen.begin(), slot->screen.end(), platform::pc().graphics.begin());
        slots.release(*slot);
    }
    slots.stop();
    for (std::thread& worker : workers) worker.join();
    for (const render::LitPixelCounts& c : counts) run.light_reuse.count(c.lit, c.reused);
}

// Frame k + 1 is drawn while the writer encodes and writes frame k. The
// files end as the frames' sequential writing left them: a frame is handed
// over only once the one before is written, a frame abandoned by a break is
// never handed over, and every break waits for the frame in the writer.
void frame_loop(Compile& run, GlobalVariableTable& table) {
    config::Configuration& config = run.config;
    render::CameraRecord camera;
    const bool parallel = frames_in_parallel(run);
    FrameWriter writer(run.state, run.video_name,
                       run.appending ? std::string()
                                     : config::path_in(config, config::Directory::Start, ContinuationFileName),
                       config::path_in(config, config::Directory::Start, RandomFileName),
                       RandomMark{int16_t(run.frame - 1), run.state.random_state},
                       parallel ? WriterThread::Caller : WriterThread::Own);

    if (parallel) {
        make_frames_in_parallel(run, table, writer);
    } else {
        for (; run.frame < run.frame_total; ++run.frame, run.current_time += run.time_step) {
            if (run.state.stop_pending()) break;
            run.frames_begun = true;
            table.current_time = run.current_time;
            table.frame_number = int16_t(run.frame);
            draw_frame(run, sequential_tools(run), run.animation, table, camera);
            if (!hand_over(run, writer, table, run.state.screen_bytes())) break;
        }
    }
    take_written(run, writer);
    run.appended = writer.appended();
}

// The entry of the object that was running when the compile broke: the
// object index has gone one past it unless the break came in the camera
// details. -1 when there is no such entry.
int break_entry(const Compile& run) {
    const int index = run.object_index > 0 ? run.object_index - 1 : 0;
    return index < static_cast<int>(run.animation.objects.size()) ? index : -1;
}

void report_end(Compile& run) {
    const language::RunFailure failure = language::take_failure(run.state);
    const int entry = run.frames_begun ? break_entry(run) : -1;
    run.dialog.break_entry(entry);
    if (run.frames_begun)
        run.dialog.report_break(run.frame,
                                entry < 0 ? std::string_view{}
                                          : documents::field_text(run.animation.objects[size_t(entry)].name),
                                failure);
    else
        run.dialog.report_break(-1, {}, failure);
}

}  // namespace

uint64_t RunDialog::clock_ms() { return platform::pc().clock_ms(); }
int RunDialog::threads() { return platform::default_thread_count(); }

std::string cut_back_text(int frames) {
    return "Video file cut back to " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// --- the compiler ---------------------------------------------------------------

RunEnd compile_animation(config::Configuration& config, const language::GlyphTable& glyphs,
                         documents::AnimationDocument& animation, RunDialog& dialog, const FrameRange* range) {
    Compile run(config, glyphs, animation, dialog);
    dialog.show_wait();
    const float start_time = decimal_number(animation.starting_time);
    run.time_step = decimal_number(animation.time_increment);
    run.frame_total = decimal_integer(animation.frame_count);
    for (documents::NamedSection& object : animation.objects) render::reallocate_lines(object.lines.lines);
    render::reallocate_lines(animation.camera.lines);
    render::reallocate_lines(animation.light.lines);
    dialog.end_wait();
    if (run.state.stop_pending()) {
        report_end(run);
        return RunEnd::Broken;
    }

    const std::string_view video_field = documents::field_text(animation.video_name);
    // The document check refuses such a name, but a compile may come
    // without it: no other name is made into a path.
    if (!video_field.empty() && !documents::is_file_name(video_field)) {
        dialog.video_file_error();
        return RunEnd::VideoFileError;
    }
    run.video_name = range ? range->video_path
                           : config::path_in(config, config::Directory::Video, documents::video_file_name(animation));
    // Another compile of this start directory or of this video file would
    // write into the same files: nothing is read before this one holds them.
    CompileLocks locks;
    if (!lock_compile(run.state, config, run.video_name, dialog, locks,
                      range ? StartLock::Skip : StartLock::Take)) {
        report_end(run);
        return RunEnd::Broken;
    }
    // The object files are read for it while the old video file is
    // scanned or removed and the state before frame 0 goes to the disk:
    // BENCH on four cores waited 0.7-1.5 ms for it before the frames began.
    if (run.threads > 1 && run.frame_total > 1)
        run.dependency = std::async(std::launch::async, [&config, &animation] {
            return frame_dependency(config, animation);
        });
    dialog.show_wait();
    int done = video::scan_video_file(run.video_name, run.total_size);
    dialog.end_wait();
    if (done < 0 || (range && platform::file_exists(run.video_name))) {
        dialog.video_file_error();
        return RunEnd::VideoFileError;
    }
    bool appending = false;
    if (done > 0) {
        switch (dialog.existing_video(video_field, done)) {
            case ExistingVideo::Cancel:
                return RunEnd::Cancelled;
            case ExistingVideo::Restart:
                // A file that stays would have the new frames appended to it.
                if (!platform::remove_file(run.video_name)) {
                    dialog.video_file_error();
                    return RunEnd::VideoFileError;
                }
                done = 0;
                run.total_size = 0;
                break;
            case ExistingVideo::Append:
                // A continue after this run would count the old frames as
                // its own and write the wrong frames: it is refused instead.
                platform::remove_file(config::path_in(config, config::Directory::Start, ContinuationFileName));
                appending = true;
                run.appending = true;
                done = 0;
                run.total_size = 0;
                [[fallthrough]];
            case ExistingVideo::Continue:
                // The frames to come use the palette stored in the file.
                video::read_video_palette(run.video_name, animation.color_chart);
                break;
        }
    }

    // A small record: it lives on the stack for the whole compile.
    GlobalVariableTable table;
    table.count = 0;
    table.time_step = run.time_step;
    // Every compile draws RND from the same sequence (its state starts at
    // 1), so an animation compiles to the same frames each time it is
    // compiled from its start.
    run.current_time = start_time;
    if (done > 0) resume(run, table, done);
    if (range) {
        // The running sum of the whole compile, not start + k * INC: the
        // two differ in the last bits, and the frames must not.
        for (int k = 0; k < range->first; ++k) run.current_time += run.time_step;
        done = range->first;
        run.frame_total = std::min(run.frame_total, range->last + 1);
        // No continuation file: the range's frames are not those a
        // continue of this video file would find.
        run.appending = true;
    }
    // A compile from the start keeps the state before frame 0 first: a kill
    // between writing frame 0 and saving the state after it then leaves the
    // video one frame ahead of its continuation file, as at any later frame,
    // instead of holding a frame that no continuation file describes (or
    // one of another video does). A failed write shows at the save after
    // the frame, which breaks the compile.
    if (done == 0 && !appending && !range && !run.state.stop_pending()) {
        table.frame_number = -1;
        save_globals(config, table, animation.video_name);
    }

    const uint64_t t0 = dialog.clock_ms();
    run.frame = done;
    dialog.leave_text_screen();
    platform::enter_graphics_mode(animation.color_chart);
    frame_loop(run, table);
    dialog.lit_pixels_counted(run.light_reuse.counts());
    dialog.shading_tallied(run.state.shading_tally);
    // The frames and the continuation file reach the disk before the
    // compile says it is done (or broken with them written).
    if (!run.appended.on_disk) {
        if (!video::sync_appends(run.appended)) run.state.raise(platform::SignalVideoFrame);
        if (!range) {
            platform::sync_file(config::path_in(config, config::Directory::Start, ContinuationFileName));
            platform::sync_file(config::path_in(config, config::Directory::Start, RandomFileName));
        }
    }
    const uint64_t t1 = dialog.clock_ms();
    dialog.return_to_text_screen();

    RunEnd end = RunEnd::Done;
    if (!run.state.stop_pending()) {
        dialog.report_time(elapsed_seconds(t0, t1), int32_t(run.total_size));
    } else {
        report_end(run);
        end = RunEnd::Broken;
    }
    return end;
}

std::string frame_dependency(const config::Configuration& config, const documents::AnimationDocument& animation) {
    std::vector<std::pair<std::string, std::unique_ptr<documents::ObjectDocument>>> read;
    return language::frame_dependency(animation, [&](std::string_view name) -> const documents::ObjectDocument* {
        for (const auto& [read_name, object] : read)
            if (read_name == name) return object.get();
        std::unique_ptr<documents::ObjectDocument> object;
        if (documents::is_file_name(name)) {
            object = std::make_unique<documents::ObjectDocument>();
            const std::string path = config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ");
            if (!documents::read_object_file(path, *object, documents::ObjectReadScope::HeaderAndParts).ok())
                object.reset();
        }
        return read.emplace_back(std::string(name), std::move(object)).second.get();
    });
}

// --- frames for a viewer -------------------------------------------------------------

struct AnimationFrames::Run {
    Run(config::Configuration& config, const language::GlyphTable& glyphs, documents::AnimationDocument& animation,
        RunDialog& dialog)
        : compile(config, glyphs, animation, dialog) {}
    Compile compile;
    GlobalVariableTable table;
    render::CameraRecord camera;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<float> times;
    bool broken = false;
};

AnimationFrames::AnimationFrames(config::Configuration& config, const language::GlyphTable& glyphs,
                                 documents::AnimationDocument& animation, RunDialog& dialog)
    : run_(std::make_unique<Run>(config, glyphs, animation, dialog)) {
    Compile& run = run_->compile;
    run.current_time = decimal_number(animation.starting_time);
    run.time_step = decimal_number(animation.time_increment);
    run.frame_total = std::max(0, decimal_integer(animation.frame_count));
    for (documents::NamedSection& object : animation.objects) render::reallocate_lines(object.lines.lines);
    render::reallocate_lines(animation.camera.lines);
    render::reallocate_lines(animation.light.lines);
    run_->table.count = 0;
    run_->table.time_step = run.time_step;
    // The run's state starts RND at 1, as a compile does.
    if (run.state.stop_pending()) {
        report_end(run);
        run_->broken = true;
    }
}

AnimationFrames::~AnimationFrames() = default;

int AnimationFrames::frame_total() const { return run_->compile.frame_total; }
int AnimationFrames::frames_made() const { return int(run_->frames.size()); }
bool AnimationFrames::broken() const { return run_->broken; }

const uint8_t* AnimationFrames::frame(int n) const {
    return n >= 0 && n < frames_made() ? run_->frames[size_t(n)].data() : nullptr;
}

float AnimationFrames::frame_time(int n) const {
    return n >= 0 && n < frames_made() ? run_->times[size_t(n)] : 0.0f;
}

bool AnimationFrames::make_next_frame() {
    Compile& run = run_->compile;
    if (run_->broken || run.frame >= run.frame_total) return false;
    if (!run.frames_begun) {
        run.dialog.leave_text_screen();
        platform::enter_graphics_mode(run.animation.color_chart);
    }
    if (!run.state.stop_pending()) {
        run.frames_begun = true;
        run_->table.current_time = run.current_time;
        run_->table.frame_number = int16_t(run.frame);
        draw_frame(run, sequential_tools(run), run.animation, run_->table, run_->camera);
    }
    if (run.state.stop_pending()) {
        report_end(run);
        run_->broken = true;
        return false;
    }
    const auto& screen = platform::pc().graphics;
    run_->frames.emplace_back(screen.begin(), screen.end());
    run_->times.push_back(run.current_time);
    ++run.frame;
    run.current_time += run.time_step;
    return true;
}

// --- the preview ------------------------------------------------------------------

RunEnd preview_object(config::Configuration& config, const language::GlyphTable& glyphs, documents::ObjectDocument& object,
                      RunDialog& dialog) {
    object.preview.clear();
    object.preview.shrink_to_fit();
    dialog.show_wait();
    for (documents::NamedSection& part : object.parts) render::reallocate_lines(part.lines.lines);
    render::reallocate_lines(object.action.lines);
    render::reallocate_lines(object.camera.lines);
    render::reallocate_lines(object.light.lines);
    dialog.end_wait();
    // A key typed ahead: nothing was run, and the key is the caller's.
    language::RunState state;
    if (state.stop_pending()) return RunEnd::Broken;

    const uint64_t t0 = dialog.clock_ms();
    dialog.leave_text_screen();
    platform::enter_graphics_mode(object.color_chart);
    {
        std::unique_ptr<render::DepthBuffer> depth = render::create_depth_buffer();
        if (!depth) state.raise(platform::SignalOutOfMemory);
        GlobalVariableTable table;  // no names, frame 0, time 0, step 0
        render::CameraRecord camera;
        platform::ThreadPool pool(run_threads(dialog));
        render::TransformList position_list;
        if (!state.stop_pending()) {
            run_camera(state, camera, *depth, object.camera.lines, table);
            TokenizedLines tokens;
            if (tokens.tokenize(state, object.action.lines)) {
                const std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
                render::draw_batched(*depth, batch.get(), [&] {
                    render::run_action_details(&table, state, config, glyphs, *depth, camera, object, position_list,
                                               tokens.span());
                });
            }
            tokens.release();
            run_lights(state, config, camera, *depth, object.light.lines, table, &pool);
        }
    }
    const uint64_t t1 = dialog.clock_ms();
    dialog.shading_tallied(state.shading_tally);

    if (!state.stop_pending()) {
        const uint8_t c = uint8_t(config.values.object_color);
        auto& screen = platform::pc().graphics;
        for (int x = 0; x < render::ScreenWidth; ++x) {
            screen[size_t(x)] = c;
            screen[size_t((render::ScreenHeight - 1) * render::ScreenWidth + x)] = c;
        }
        for (int y = 0; y < render::ScreenHeight; ++y) {
            screen[size_t(y * render::ScreenWidth)] = c;
            screen[size_t(y * render::ScreenWidth + render::ScreenWidth - 1)] = c;
        }
        platform::draw_small_text(4, 190, c, documents::field_text(object.name));
        // A picture too varied to be stored (or no memory for it) is a
        // failure instead, reported below like any other break.
        uint8_t failure = 0;
        std::unique_ptr<video::ScreenImage> image =
            video::capture_image(0, 0, render::ScreenWidth, render::ScreenHeight, &failure);
        if (image && documents::set_preview(object, *image)) {
            platform::draw_small_text(260, 190, c, "<ANY KEY>");
            const int32_t memory = image->size;
            object.saved = 0;
            dialog.wait_for_key();
            dialog.return_to_text_screen();
            dialog.report_time(elapsed_seconds(t0, t1), memory);
            return RunEnd::Done;
        }
        state.raise(failure != 0 ? failure : uint8_t(platform::SignalOutOfMemory));
    }
    const language::RunFailure failure = language::take_failure(state);
    dialog.return_to_text_screen();
    dialog.report_break(-1, {}, failure);
    return RunEnd::Broken;
}

// --- object files -------------------------------------------------------------------

std::unique_ptr<ObjectFile> load_object_file(const config::Configuration& config, language::RunState& state,
                                             std::string_view name) {
    const std::string file_name = std::string(name) + ".WBJ";
    const std::string path = config::path_in(config, config::Directory::Work, file_name);
    if (!documents::is_file_name(name) || !platform::file_exists(path)) {
        state.raise(platform::SignalFileNotFound);
        return nullptr;
    }
    auto object = std::make_unique<ObjectFile>();
    const documents::ReadResult read =
        documents::read_object_file(path, object->document, documents::ObjectReadScope::HeaderAndParts);
    if (read.status == documents::ReadStatus::Missing || read.status == documents::ReadStatus::Unreadable) {
        state.raise(platform::SignalFileNotFound);
        return nullptr;
    }
    if (!read.ok()) {
        state.raise(platform::SignalObjectSyntax);
        return nullptr;
    }
    documents::set_text(object->document.name, file_name);
    // Only the parts of an object file are used here; its own action,
    // camera and light details belong to its preview.
    object->document.action.lines.clear();
    object->document.camera.lines.clear();
    object->document.light.lines.clear();
    for (const documents::NamedSection& part : object->document.parts)
        for (const std::string& line : part.lines.lines)
            if (language::check_object_part_line(line) != 0) {
                state.raise(platform::SignalObjectSyntax);
                return object;
            }
    return object;
}

void free_object_file(std::unique_ptr<ObjectFile>& object) { object.reset(); }

// --- the continuation file ----------------------------------------------------------

bool load_globals(const config::Configuration& config, GlobalVariableTable& table,
                  const char (&key)[ContinuationKeyBytes]) {
    std::array<uint8_t, ContinuationKeyBytes + language::GlobalTableBytes> bytes{};
    const std::string path = config::path_in(config, config::Directory::Start, ContinuationFileName);
    platform::File file = platform::open_for_reading(path);
    const bool read = file && std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!read || std::strncmp(reinterpret_cast<const char*>(bytes.data()), key, ContinuationKeyBytes) != 0)
        return false;
    language::set_global_table_bytes(table, bytes.data() + ContinuationKeyBytes);
    return true;
}

std::optional<uint32_t> load_random_state(const config::Configuration& config, const char (&key)[ContinuationKeyBytes],
                                          int16_t frame) {
    std::vector<uint8_t> bytes(RandomFileBytes + 1);
    platform::File file = platform::open_for_reading(config::path_in(config, config::Directory::Start, RandomFileName));
    if (!file) return std::nullopt;
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    return random_state_in(bytes, key, frame);
}

bool save_globals(const config::Configuration& config, const GlobalVariableTable& table,
                  const char (&key)[ContinuationKeyBytes], platform::Durability durability) {
    std::vector<uint8_t> bytes;
    put_continuation_bytes(bytes, table, key);
    platform::FileReplacer file(config::path_in(config, config::Directory::Start, ContinuationFileName));
    if (write_continuation_file(file, bytes, durability)) return true;
    // The file there is another run's: a continue must not resume from it.
    platform::remove_file(file.path());
    return false;
}

}  // namespace jobs
