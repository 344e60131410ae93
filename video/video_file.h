#pragma once
// Video files (.VDO): a 16-byte header (version 2, 14 zero bytes), the
// 768-byte palette, then frames to the end of the file. Each frame is a
// 16-byte header (column, row, width, rows: 16 bits each; start offset and
// data size S: 32 bits each; all little-endian) and S bytes of encoded rows
// (video/frame_image.h). Frames always cover the whole screen; a delta frame
// is drawn over the frame before it. Files are named by their host paths
// (callers resolve them in the video directory), the last component matched
// without regard to case.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/host_files.h"
#include "video/frame_image.h"

namespace video {

inline constexpr uint16_t VideoFileVersion = 2;
inline constexpr uint32_t VideoHeaderBytes = 16;
inline constexpr uint32_t FirstFrameOffset = VideoHeaderBytes + 768;  // 784
inline constexpr uint32_t FrameHeaderBytes = 16;
inline constexpr int FrameBlockCapacity = 200;

// Frames held in memory by playback, read a block at a time.
struct FrameBlock {
    char video_name[16]{};
    int count = 0;
    uint32_t total = 0;  // sum of the frames' data sizes
    uint8_t failure = 0;  // what the last load met (a code of platform/signals.h), 0 for nothing
    std::array<std::unique_ptr<ScreenImage>, FrameBlockCapacity> frames;
};

// The readers count in 32-bit offsets: no append makes a file longer.
inline constexpr uint64_t MaxVideoFileBytes = UINT32_MAX;

// What a run knows of the video file it appends to: the host path and the
// length the file had after the run's own last append. An append that finds
// the file at exactly that length goes on at once; any other file is first
// walked to the end of its last whole frame, a read per frame.
// Appends that pass one reach the system at once and the disk when the run
// calls sync_appends at its end (a flush per frame would cost more than the
// frame); a torn tail left by a power loss is cut off by the next append.
struct AppendPosition {
    std::string path;
    uint64_t length = 0;
    bool on_disk = true;
    uint64_t written_back = 0;  // the length when the file was last started on its way to the disk
};

// Flushes the file of the run's appends to the disk; false when that fails
// (a run reports a video frame error).
[[nodiscard]] bool sync_appends(AppendPosition& position);

// Captures the whole screen and appends it as a full frame, creating the
// file with header and palette when it does not exist. Returns the frame's
// data size S, 0 when nothing was written (failure, when given, receives
// why: video frame error for a frame too large, a file that is not a
// version 2 video file or that cannot be created or written, an append that
// would make it longer than MaxVideoFileBytes; out of memory; it may also
// receive a failure that came with a frame appended, below). The frame goes
// after the last whole
// frame: a frame cut short by a killed run is cut off first. A write that
// fails part-way is taken back, so the earlier frames stay as they were;
// a new file appears only whole. The frame is on the disk when S is
// returned. position, when given, is used and updated as described above.
uint32_t append_frame(const std::string& file_name, const config::ColorChart& palette,
                      AppendPosition* position = nullptr, uint8_t* failure = nullptr);
// A whole-screen frame encoded for appending, its 16-byte header and its
// data, in a block made once for the largest frame: a run that writes frame
// after frame allocates nothing for them.
class EncodedFrame {
public:
    EncodedFrame();
    // Encodes the 64000 pixels as append_frame captures the screen. False
    // when they encode to more than MaxImageBytes (or the block could not
    // be made): the frame is empty then.
    bool encode(const uint8_t* screen);
    uint32_t size() const { return size_; }  // S; 0 when empty
    std::span<const uint8_t> bytes() const { return {bytes_.get(), size_t(FrameHeaderBytes + size_)}; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t size_ = 0;
};

// What an append did: the frame's data size S (0 when nothing was
// appended) and the first failure it met (0 for none), which the caller
// raises in its run. A failure can come with a frame appended: a file of
// the run's earlier appends that could not be flushed when the run turned
// to this one.
struct AppendOutcome {
    uint32_t size = 0;
    uint8_t signal = 0;
};
// Appends the encoded frame (an empty one is a video frame error) exactly
// as append_frame appends a captured screen, with position. Touches no
// screen, so a thread beside the main flow may append while the main flow
// draws the next frame.
AppendOutcome append_encoded_frame(const std::string& file_name, const EncodedFrame& frame,
                                   const config::ColorChart& palette, AppendPosition& position);
// Appends the whole screen as a delta frame against the 64000-byte
// reference copy of the earlier screen. The file must exist (file not found
// otherwise). Returns S and the failure as append_frame does.
uint32_t append_delta_frame(const uint8_t* reference, const std::string& file_name,
                            AppendPosition* position = nullptr, uint8_t* failure = nullptr);
// Cuts the video file back to its first `frames` whole frames. False, and
// the file unchanged, when it is no version 2 video file, is damaged before
// there or holds fewer frames.
bool cut_video_file(const std::string& file_name, int frames);
// Reads the palette into palette. False when nothing was read: a file that
// is not version 2 (no failure: the caller reports "File version error"), or
// a missing file, for which failure (when given) receives file not found.
bool read_video_palette(const std::string& file_name, config::ColorChart& palette, uint8_t* failure = nullptr);
// Frame frame_number (from 0) as a new image, or null with failure (when
// given) receiving why: file not found, or video frame error for another
// version, a frame beyond the last one or a damaged frame; out of memory.
std::unique_ptr<ScreenImage> load_frame(const std::string& file_name, int frame_number, uint8_t* failure = nullptr);
// Empties the block and reads up to 200 frames starting at start_offset
// (counted from the first frame); frames of size 0 are passed over.
// Returns the offset after the last frame read when more may follow, 0 at
// the end of the file. A damaged frame ends the block (returning 0) with the
// frames before it kept and the video frame error in block.failure; running
// out of memory ends it with the offset of the frame not loaded (and out of
// memory in block.failure when not one frame was loaded). A file that is
// missing or no video file leaves file not found or the video frame error.
uint32_t load_frame_block(const std::string& file_name, uint32_t start_offset, FrameBlock& block);
// The number of whole frames in the file and the sum of their data sizes;
// 0 when the file does not exist, -1 when it is not a version 2 video file
// (or not a regular file at all).
// A frame cut short at the end of the file is not counted.
int scan_video_file(const std::string& file_name, uint32_t& total_size);

// Joins video files into one: the header and palette they share, then the
// frames of each in order. A video whose first frame is a delta (drawn over
// a cleared screen when the video is played alone) has it re-encoded as the
// full frame a player shows there, so that it is not drawn over the last
// frame of the video before it; every other frame keeps its bytes. The new
// file is written through platform::NewFile: a join that fails leaves no
// file, and one at out stays unless existing is Replace.
enum class JoinStatus : uint8_t {
    Ok,
    Unreadable,      // an input is missing or cannot be opened
    Damaged,         // an input is not a version 2 video file, or a frame of it is damaged
    PaletteDiffers,  // an input's palette is not the first input's
    TooLong,         // the joined file would pass MaxVideoFileBytes
    Exists,          // a file is at out, and existing is Keep
    WriteFailed,
};
struct JoinResult {
    JoinStatus status = JoinStatus::Ok;
    int input = -1;      // the input the status is about, from 0; -1 for none
    int frames = 0;      // frames written
    int reencoded = 0;   // first frames re-encoded as full frames
};
JoinResult join_video_files(const std::string& out, const std::vector<std::string>& inputs,
                            platform::Existing existing);

// ---------------------------------------------------------------------------
// Sequential reading for tools that walk a whole file (info, export): every
// outcome is a status.
enum class VideoOpen : uint8_t { Opened, Missing, WrongVersion, Damaged };
enum class FrameRead : uint8_t { Frame, End, Damaged, OutOfMemory };

struct VideoReader {
    platform::File file;
    uint32_t file_bytes = 0;
    uint32_t offset = 0;    // of the next frame, counted from the first frame
    uint16_t version = 0;
    config::ColorChart palette;
};

// Damaged: the file is shorter than its header and palette.
VideoOpen open_video_file(const std::string& file_name, VideoReader& reader);
// Reads the next frame. Damaged: the frame is cut short, larger than
// MaxImageBytes or its codes run past a row (check_image).
FrameRead read_next_frame(VideoReader& reader, std::unique_ptr<ScreenImage>& image);
// Passes over the next frame, giving its data size.
FrameRead skip_next_frame(VideoReader& reader, uint32_t& size);

}  // namespace video
