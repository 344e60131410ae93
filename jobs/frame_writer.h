#pragma once
// The writing end of a compile: a thread that lives for the run and, while
// the main flow draws frame k + 1, encodes frame k, appends it to the video
// file and then writes the continuation file with the globals as they were
// after frame k. The main flow hands a frame over as copies (the screen,
// the chart, the globals), so nothing it draws next can reach the frame
// being written; every buffer is made once, when the writer starts.
//
// The order of the files is the sequential compile's: a frame is whole in
// the video file before the continuation file claims it, and a frame whose
// append failed leaves the continuation file as it was. A failure is
// handed back to the main flow, which records it in the run's state;
// meanwhile the writer asks the main flow's next poll to break the frame
// being drawn (RunState::raise_from_thread), so that the failure is
// reported as soon as it is known.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/configuration.h"
#include "platform/host_files.h"
#include "documents/document.h"
#include "language/exec_context.h"
#include "video/video_file.h"

namespace jobs {

// The continuation file: the 16-byte key (the video file name field as the
// animation holds it), then the table.
inline constexpr size_t ContinuationFileBytes = documents::NameBytes + language::GlobalTableBytes;
// Fills bytes (resized to ContinuationFileBytes, so that a buffer kept for
// the run is not made again) with the key and the table.
void put_continuation_bytes(std::vector<uint8_t>& bytes, const language::GlobalVariableTable& table,
                            const char (&key)[documents::NameBytes]);
// Writes the continuation file through file (a replacer of it) with System
// or Disk durability; false when it cannot be written. The old file stays
// then: it holds the state after the frame before, which this run (or the
// run it continues) wrote, so a later continue cuts off the frame it does
// not record and resumes.
bool write_continuation_file(platform::FileReplacer& file, const std::vector<uint8_t>& bytes,
                             platform::Durability durability);

// The RND file "volibex.rnd" beside the continuation file: the generator's
// state after a frame, so that a continue draws the numbers the unbroken
// compile draws. It holds the key and two marks, the frame before and the
// frame written last, and is replaced before the continuation file: a kill
// or a failure between the two files leaves the continuation file one frame
// behind, and that frame's mark is still there. A continue takes the mark
// of the continuation file's frame; a file without it (none, another
// video's, cut short) leaves RND to start afresh.
struct RandomMark {
    int16_t frame = -1;      // as the continuation file counts it
    uint32_t state = 1;      // the RND state after that frame
};
inline constexpr const char* RandomFileName = "volibex.rnd";
inline constexpr size_t RandomFileBytes = documents::NameBytes + 12;
// Fills bytes with the key and the two marks (little-endian: the frame in
// 16 bits, the state in 32).
void put_random_bytes(std::vector<uint8_t>& bytes, const char (&key)[documents::NameBytes], RandomMark before,
                      RandomMark last);
// The state the file's bytes keep for the frame under the key; none when
// they keep none.
std::optional<uint32_t> random_state_in(const std::vector<uint8_t>& bytes, const char (&key)[documents::NameBytes],
                                        int16_t frame);

// Where a FrameWriter writes its frames.
enum class WriterThread { Own, Caller };

class FrameWriter {
public:
    // What became of a frame handed over.
    struct Written {
        int frame = -1;           // the frame's index; -1 when none was handed over
        uint32_t size = 0;        // its data size S, 0 when it is not in the video file
        uint8_t signal = 0;       // the failure's code, 0 when the frame and its state were written
        bool continuation_failed = false;  // the failure was the continuation file's
        bool random_failed = false;        // the failure was the RND file's
    };

    // Appends to video_path; writes the continuation file at
    // continuation_path after every frame, and the RND file at random_path
    // before it, none when continuation_path is empty (an appended compile
    // keeps none). start is the mark of the frame before the first one
    // handed over. A failure breaks the frame state's run is drawing.
    //
    // With WriterThread::Caller the frames are written in hand_over, on the
    // caller's thread, and take_written only gives the outcome: for frames
    // made several at once, where the main flow has nothing else to do and
    // a writer thread's wake-up would wait for a core the frames take.
    FrameWriter(language::RunState& state, std::string video_path, std::string continuation_path,
                std::string random_path, RandomMark start, WriterThread thread = WriterThread::Own);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Hands frame `frame` over: the screen, the chart a new file gets and
    // the state after the frame (key, table and RND state) are copied before
    // this returns. Only after take_written has returned the frame before.
    void hand_over(int frame, const uint8_t* screen, const config::ColorChart& chart,
                   const language::GlobalVariableTable& table, const char (&key)[documents::NameBytes],
                   uint32_t random_state);
    // The same for a frame encoded already, on the thread that made it
    // (frames made several at once, where the writer alone would be
    // slower than the threads): the writer takes the encoding in exchange
    // for a block of its own. An empty encoding (encode failed) is the video
    // frame error it would have met itself.
    void hand_over(int frame, video::EncodedFrame& encoded, const config::ColorChart& chart,
                   const language::GlobalVariableTable& table, const char (&key)[documents::NameBytes],
                   uint32_t random_state);
    // Waits until the frame handed over is written or has failed, and gives
    // what became of it; frame -1 when none was handed over since the last
    // call.
    Written take_written();
    // The video file after the run's last append, for the flush at the end
    // of the run. Only between take_written and the next hand_over.
    video::AppendPosition& appended() { return appended_; }

private:
    void publish(int frame, const config::ColorChart& chart, const language::GlobalVariableTable& table,
                 const char (&key)[documents::NameBytes], uint32_t random_state);
    void work();
    Written write();

    language::RunState& state_;
    const std::string video_path_;
    // Owned by the main flow until hand_over, by the writer until the frame
    // is written.
    std::vector<uint8_t> screen_;
    config::ColorChart chart_;
    std::vector<uint8_t> continuation_;
    std::optional<platform::FileReplacer> continuation_file_;  // none when the run keeps no continuation file
    std::vector<uint8_t> random_;
    std::optional<platform::FileReplacer> random_file_;  // with the continuation file
    RandomMark last_mark_;  // of the frame handed over last
    int frame_ = -1;
    video::EncodedFrame encoded_;
    bool encoded_given_ = false;  // encoded_ holds the frame handed over; screen_ does not
    video::AppendPosition appended_;

    std::mutex mutex_;
    std::condition_variable handed_, written_;
    // Changed under the lock; read without it while the main flow watches.
    // The writer itself sleeps between frames: its work can wait for the
    // wake-up, and watching would take the core from the drawing.
    std::atomic<bool> busy_{false};  // a frame is handed over and not yet written
    bool pending_ = false;           // a frame's outcome waits for take_written
    bool stopping_ = false;
    Written outcome_;
    bool on_caller_ = false;  // no thread: hand_over writes
    std::thread thread_;  // last: starts when everything above is made
};

}  // namespace jobs
