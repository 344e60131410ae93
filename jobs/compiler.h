#pragma once
// The animation compiler and the object preview: the two tools that turn
// details into pictures. The compiler renders the frames of an animation
// one after the other (camera details, every object with its action
// details, light details) and appends each finished frame to the
// animation's video file; the continuation file "volibex.var" in the start
// directory holds the global variables after the last written frame, so
// that a broken compile can be continued where it stopped. The preview
// renders one object document once with its own details and keeps the
// picture as the document's preview.
//
// The frame loop asks, shows and reports nothing itself: its questions,
// notices and reports and the way back to the text screen go through a
// RunDialog, so that the editor screens (editors/screen_dialog.h: message
// boxes on the text screen) and the command line (printed lines) drive the
// same code.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "documents/document.h"
#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "platform/host_files.h"
#include "render/light_reuse.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace jobs {

// What a compile does with a video file that already holds frames.
enum class ExistingVideo {
    Cancel,    // compile nothing
    Restart,   // delete the file and compile from frame 0
    Continue,  // go on at the first frame the file does not hold yet
    Append,    // compile every frame again, after those in the file
};

// How a compile or preview ended.
enum class RunEnd {
    Done,            // every frame written (the preview shown and stored)
    Broken,          // a failure or a key ended it; the break was reported
    Cancelled,       // the existing video file was left alone
    VideoFileError,  // the file at the video name is not a video file
};

// Whether a compile's lighting pass gives a lit pixel whose inputs did not
// change since the frame before the shade it had then, instead of lighting
// it again (render/light_reuse.h). The bytes are the same either way.
enum class LitPixelReuse { On, Off };

// "Video file cut back to N frames": what the dialogs say of a cut back.
std::string cut_back_text(int frames);

// The user's side of a run: the questions, the progress and the reports.
class RunDialog {
public:
    virtual ~RunDialog() = default;
    // The video file (the animation's video file name field, which may be
    // empty) already holds `frames` frames.
    virtual ExistingVideo existing_video(std::string_view video_field, int frames) = 0;
    // The file at the video name is not a video file of version 2.
    virtual void video_file_error() = 0;
    // Frame `frame` (from 0) of frame_total has been appended, with its
    // continuation state. Said once the frame after it is drawn (the frame
    // is written meanwhile) or the run ends.
    virtual void frame_written(int /*frame*/, int /*frame_total*/) {}
    // A continued compile found the video file one frame ahead of its
    // continuation file and cut it back to `frames` frames (cut_back_text).
    virtual void video_cut_back(int /*frames*/) {}
    // The finished preview is on the graphics screen with "<ANY KEY>".
    virtual void wait_for_key() = 0;
    // "Processing time ..." and, when memory is positive, "Memory size ...".
    virtual void report_time(int32_t seconds, int32_t memory) = 0;
    // A run ended by the failure (or key). frame is the frame that was
    // abandoned (from 0) and object the name of the object that was
    // running; frame is -1 and object empty when the run broke before any
    // frame was begun, and always for the preview.
    virtual void report_break(int frame, std::string_view object, const language::RunFailure& failure) = 0;
    // Told just before report_break of a compile: the index of the object
    // entry that was running, which names it where two entries have one
    // name; -1 when none was.
    virtual void break_entry(int /*index*/) {}
    // Another process compiles into the start directory's continuation
    // file or into this compile's video file (jobs/compile_lock.h); report
    // is what the compile's report would say ("Compile in progress: process
    // 1234 (volibex compile SCENE)"). True waits until that compile is
    // done, a key or a signal ending the wait; false breaks this compile
    // with that report at once, which the environment's screens do.
    virtual bool wait_for_compile(std::string_view /*report*/) { return false; }
    // Milliseconds of a clock that runs while the run does.
    virtual uint64_t clock_ms();
    // How many threads the run may use (1: the caller's alone): a compile
    // of independent frames makes that many at once; one that makes its
    // frames one at a time lights and draws each on at most two of them.
    // The environment's screens keep the default, the cores the
    // process may run on (at most platform::DefaultThreadCap); the command
    // line's --threads overrides it.
    virtual int threads();
    // Whether a compile reuses unchanged lit pixels; tests and benchmarks
    // compare the two ways.
    virtual LitPixelReuse lit_pixel_reuse() { return LitPixelReuse::On; }
    // The compile's frames are done (or it broke): how many lit pixels they
    // had and how many of them kept the shade of the frame before.
    virtual void lit_pixels_counted(const render::LitPixelCounts& /*counts*/) {}
    // The lighting passes of the compile or preview are done (or it broke):
    // what they found about their estimate.
    virtual void shading_tallied(const config::ShadingTally& /*tally*/) {}

    // A step that may take a moment begins and ends ("Please wait").
    virtual void show_wait() {}
    virtual void end_wait() {}
    // The run is about to enter the graphics mode: what the text screen
    // shows is kept. The run enters the mode itself, with its chart.
    virtual void leave_text_screen() {}
    // The run has done with the graphics screen: the text mode comes back
    // with the text screen as it was kept.
    virtual void return_to_text_screen() {}
};

// Compiles the animation (checked beforehand) into its video file in the
// video directory: the video file name field with ".VDO", "NAMELESS.VDO"
// when the field is empty. A continued or appended compile takes the
// palette stored in the file into the animation's chart; TEXT draws with
// glyphs. After every
// frame the continuation file and its RND file are written; when one cannot
// be (a full disk), the compile breaks with "Cannot write volibex.var" (or
// volibex.rnd, signal 25), and the files keep the state after the frame
// before, so that a later continue cuts off the frame they do not record
// and resumes. Before it reads any of these files the compile takes their
// locks (jobs/compile_lock.h); when another compile holds one and the
// dialog does not wait, it breaks with "Compile in progress: ..." (signal
// 25) and writes nothing. Returns after dialog.return_to_text_screen when
// the graphics mode was entered.
//
// With a range, only frames first..last (from 0, inclusive; last below the
// frame count) are compiled, into a new video file at the range's path, as
// the whole compile makes them: frame k is drawn at the TIME the whole
// compile reaches by adding the increment k times, and its bytes in the
// file are those of frame k of the whole compile (every frame a compile
// writes is a full frame, so no frame leans on one before it). Such a
// compile keeps no continuation or RND file and takes only the lock beside
// its video file, so that several may run at once in one start directory.
// The caller has made sure that the animation's frames are independent
// (frame_dependency); a file at the path ends it with VideoFileError.
struct FrameRange {
    int first = 0;
    int last = 0;
    std::string video_path;  // a host path
};
RunEnd compile_animation(config::Configuration& config, const language::GlyphTable& glyphs,
                         documents::AnimationDocument& animation, RunDialog& dialog,
                         const FrameRange* range = nullptr);

// Why a frame of the animation may depend on the frames before it, with
// its object files read from the work directory (language/frame_dependency.h);
// empty when its frames are independent.
std::string frame_dependency(const config::Configuration& config, const documents::AnimationDocument& animation);

// An animation's frames made one at a time as compile_animation makes them
// (the camera, every object with its action details, the lights; the
// globals and RND carried from frame to frame) and kept in memory: no video
// file, no continuation file, nothing reported but a break. For a viewer
// that shows a frame when it is asked for and steps back to one without
// making it again (volibex watch): frame n holds the bytes a compile
// appends as frame n, shown with the animation's chart.
class AnimationFrames {
public:
    // The animation (checked beforehand), the configuration, the glyphs and
    // the dialog outlive this. The frames are drawn on the graphics screen
    // of the installed PC, which must be the same one at every frame (a
    // frame is drawn over the one before); the first enters the graphics
    // mode with the animation's chart.
    AnimationFrames(config::Configuration& config, const language::GlyphTable& glyphs,
                    documents::AnimationDocument& animation, RunDialog& dialog);
    ~AnimationFrames();
    AnimationFrames(const AnimationFrames&) = delete;
    AnimationFrames& operator=(const AnimationFrames&) = delete;

    int frame_total() const;
    int frames_made() const;
    // The screen of frame n (320 x 200 bytes) once it is made, else null.
    const uint8_t* frame(int n) const;
    // TIME of frame n once it is made: the starting time with the increment
    // added frame by frame, as the compile counts it.
    float frame_time(int n) const;
    // Makes the next frame. False when every frame is made, or when a
    // signal or a key broke the frame (or the run before it): the break is
    // then reported through the dialog as a compile reports it, and no
    // frame is made after it.
    bool make_next_frame();
    bool broken() const;

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

// Renders the object document (checked beforehand) with its own camera,
// action and light details, frames the picture and names it, keeps it as
// the document's preview (clearing the saved flag) and waits for a key.
// Returns Broken without any report when a key was typed ahead before the
// run began (the key then reaches the caller).
RunEnd preview_object(config::Configuration& config, const language::GlyphTable& glyphs, documents::ObjectDocument& object,
                      RunDialog& dialog);

// An object read from its file for one frame of a compile: the header and
// the object parts, and the position list its action details write.
struct ObjectFile {
    documents::ObjectDocument document;
    render::TransformList position_list;
};

// Reads name + ".WBJ" from the work directory:
// the header and the object parts only; the counts of its action, camera
// and light details are 0. Nothing, with failure 20 raised in the run's
// state, when there is no such file (or it cannot be read); nothing, with
// failure 26, when it is not a whole object file. A part line that fails
// the line check raises failure 26 too, but the document is returned.
std::unique_ptr<ObjectFile> load_object_file(const config::Configuration& config, language::RunState& state,
                                             std::string_view name);
// Releases the object's lines, parts, position list and the record.
void free_object_file(std::unique_ptr<ObjectFile>& object);

// The continuation file "volibex.var" in the start directory: the 16-byte
// key (the video file name field as the animation holds it) and the 1712
// bytes of the table. Keys are compared as NUL-terminated texts, exactly.
inline constexpr const char* ContinuationFileName = "volibex.var";
inline constexpr int ContinuationKeyBytes = documents::NameBytes;
// Fills the table from the file; false, leaving the table as it was, for a
// missing or foreign file (or one cut short): such a compile cannot be
// continued (failure 16).
[[nodiscard]] bool load_globals(const config::Configuration& config, language::GlobalVariableTable& table,
                  const char (&key)[ContinuationKeyBytes]);
// The RND state that the RND file beside the continuation file keeps for
// the frame under the key (see jobs/frame_writer.h); none when it keeps
// none.
std::optional<uint32_t> load_random_state(const config::Configuration& config, const char (&key)[ContinuationKeyBytes],
                                          int16_t frame);
// Writes the file; a compile keeps the state before its first frame with
// it. When it cannot be written the old file, another run's, is removed,
// so that a later continue is refused rather than resumed from a stale
// state; false then. After every frame the compile's writer replaces the
// file itself (jobs/frame_writer.h), with System durability, and it is
// flushed to the disk once, when the run ends.
bool save_globals(const config::Configuration& config, const language::GlobalVariableTable& table,
                  const char (&key)[ContinuationKeyBytes],
                  platform::Durability durability = platform::Durability::Disk);

}  // namespace jobs
