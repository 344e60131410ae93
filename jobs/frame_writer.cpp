#include "jobs/frame_writer.h"

#include <cstring>
#include <optional>

#include "platform/host_files.h"
#include "platform/signals.h"
#include "platform/thread_pool.h"

namespace jobs {

void put_continuation_bytes(std::vector<uint8_t>& bytes, const language::GlobalVariableTable& table,
                            const char (&key)[documents::NameBytes]) {
    bytes.resize(ContinuationFileBytes);
    std::memcpy(bytes.data(), key, documents::NameBytes);
    const auto table_bytes = language::global_table_bytes(table);
    std::memcpy(bytes.data() + documents::NameBytes, table_bytes.data(), table_bytes.size());
}

namespace {

void put_little_endian(uint8_t* bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t little_endian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

void put_random_bytes(std::vector<uint8_t>& bytes, const char (&key)[documents::NameBytes], RandomMark before,
                      RandomMark last) {
    bytes.resize(RandomFileBytes);
    std::memcpy(bytes.data(), key, documents::NameBytes);
    uint8_t* mark = bytes.data() + documents::NameBytes;
    for (const RandomMark& m : {before, last}) {
        put_little_endian(mark, uint16_t(m.frame), 2);
        put_little_endian(mark + 2, m.state, 4);
        mark += 6;
    }
}

std::optional<uint32_t> random_state_in(const std::vector<uint8_t>& bytes, const char (&key)[documents::NameBytes],
                                        int16_t frame) {
    if (bytes.size() != RandomFileBytes ||
        std::strncmp(reinterpret_cast<const char*>(bytes.data()), key, documents::NameBytes) != 0)
        return std::nullopt;
    // The later mark first: both name one frame only in a file made by hand.
    for (size_t at : {documents::NameBytes + 6, documents::NameBytes})
        if (int16_t(little_endian(bytes.data() + at, 2)) == frame) return little_endian(bytes.data() + at + 2, 4);
    return std::nullopt;
}

bool write_continuation_file(platform::FileReplacer& file, const std::vector<uint8_t>& bytes,
                             platform::Durability durability) {
    return file.replace(bytes, durability);
}

FrameWriter::FrameWriter(language::RunState& state, std::string video_path, std::string continuation_path,
                         std::string random_path, RandomMark start, WriterThread thread)
    : state_(state),
      video_path_(std::move(video_path)),
      screen_(size_t(video::ScreenBytes)),
      continuation_(ContinuationFileBytes),
      random_(RandomFileBytes),
      last_mark_(start) {
    if (!continuation_path.empty()) {
        continuation_file_.emplace(continuation_path);
        random_file_.emplace(random_path);
    }
#ifdef VOLIBEX_ONE_THREAD
    on_caller_ = true;
    (void)thread;
#else
    on_caller_ = thread == WriterThread::Caller;
    if (on_caller_) return;
    // The thread starts with SIGINT, SIGTERM and SIGHUP held and keeps them
    // so: they reach the main flow, which breaks the run on them as before.
    const platform::HeldOutsideSignals held;
    thread_ = std::thread([this] { work(); });
#endif
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    handed_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void FrameWriter::hand_over(int frame, const uint8_t* screen, const config::ColorChart& chart,
                            const language::GlobalVariableTable& table, const char (&key)[documents::NameBytes],
                            uint32_t random_state) {
    // The writer is idle (take_written returned): its buffers are the main
    // flow's until the lock in publish publishes them.
    std::memcpy(screen_.data(), screen, screen_.size());
    encoded_given_ = false;
    publish(frame, chart, table, key, random_state);
}

void FrameWriter::hand_over(int frame, video::EncodedFrame& encoded, const config::ColorChart& chart,
                            const language::GlobalVariableTable& table, const char (&key)[documents::NameBytes],
                            uint32_t random_state) {
    std::swap(encoded_, encoded);
    encoded_given_ = true;
    publish(frame, chart, table, key, random_state);
}

void FrameWriter::publish(int frame, const config::ColorChart& chart, const language::GlobalVariableTable& table,
                          const char (&key)[documents::NameBytes], uint32_t random_state) {
    chart_ = chart;
    const RandomMark mark{table.frame_number, random_state};
    if (continuation_file_) {
        put_continuation_bytes(continuation_, table, key);
        put_random_bytes(random_, key, last_mark_, mark);
    }
    last_mark_ = mark;
    frame_ = frame;
    if (on_caller_) {
        // Without a thread of its own (the web page, frames made several at
        // once) the frame is written here, and its outcome waits for
        // take_written as usual. A second Ctrl-C waits for the write.
        const platform::HeldOutsideSignals held;
        outcome_ = write();
        if (outcome_.signal != 0) state_.raise_from_thread(outcome_.signal);
        pending_ = true;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
        pending_ = true;
    }
    handed_.notify_one();
}

FrameWriter::Written FrameWriter::take_written() {
    // The frame is usually about written: watching spares the wake-up.
    platform::watch_for([this] { return !busy_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !busy_; });
    if (!pending_) return {};
    pending_ = false;
    return outcome_;
}

void FrameWriter::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        handed_.wait(lock, [this] { return stopping_ || busy_; });
        if (!busy_) return;
        lock.unlock();
        const Written outcome = write();
        // Before the outcome is published: the main flow that takes it
        // cancels the request, and none can come after that.
        if (outcome.signal != 0) state_.raise_from_thread(outcome.signal);
        lock.lock();
        outcome_ = outcome;
        busy_ = false;
        written_.notify_one();
    }
}

FrameWriter::Written FrameWriter::write() {
    Written outcome;
    outcome.frame = frame_;
    if (encoded_given_ ? encoded_.size() == 0 : !encoded_.encode(screen_.data())) {
        outcome.signal = platform::SignalVideoFrame;
        return outcome;
    }
    const video::AppendOutcome appended = video::append_encoded_frame(video_path_, encoded_, chart_, appended_);
    outcome.size = appended.size;
    outcome.signal = appended.signal;
    if (appended.size == 0) return outcome;
    // After every frame the continuation file holds the state from which
    // the next frame can be compiled; it reaches the disk at the end of the
    // run, with the video file. The RND file goes first (see RandomMark);
    // when it cannot be written the continuation file stays a frame behind.
    if (random_file_ && !random_file_->replace(random_, platform::Durability::System)) {
        if (outcome.signal == 0) {
            outcome.signal = platform::SignalPrimitive;
            outcome.random_failed = true;
        }
        return outcome;
    }
    if (continuation_file_ &&
        !write_continuation_file(*continuation_file_, continuation_, platform::Durability::System) &&
        outcome.signal == 0) {
        outcome.signal = platform::SignalPrimitive;
        outcome.continuation_failed = true;
    }
    return outcome;
}

}  // namespace jobs
