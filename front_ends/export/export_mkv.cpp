/*
 * Turns the pictures of an export into an FFV1 track in a Matroska file, coding slices on up to
 * four threads while the caller keeps handing pictures over. Pictures go round a ring of
 * pictures_in_flight slots tracked by three counters: handed over by the caller, claimed by a
 * coder, and written to the file. Pictures are written in the order they were handed over. A slice
 * whose pixels match the picture handed over before is not coded again; the bytes last written for
 * it are reused, so each packet still holds every slice. When no thread can be started, the
 * caller's thread codes each picture itself.
 */
#include "front_ends/export/export_mkv.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "front_ends/export/export_ffv1.h"
#include "front_ends/export/export_matroska.h"

// Pictures handed over and not yet written: two for each coder keeps every coder busy while the
// oldest is written.
constexpr int most_coders = 4;
constexpr int pictures_in_flight = 2 * most_coders;
constexpr int vga_aspect_num = 5, vga_aspect_den = 6;

using Bytes = std::vector<uint8_t>;

enum class PictureState { waiting, coding, coded };

struct Picture {
    std::vector<uint32_t> pixels;
    int64_t milliseconds = 0;
    std::vector<Bytes> slices;          // as coded; empty where the slice is the picture before's
    std::vector<char> same_as_before;   // by slice
    // Starts as coded so that a slot coded on the caller's thread, which never changes state,
    // passes write_oldest's check.
    PictureState state = PictureState::coded;
};

struct MkvRun {
    Ffv1Shape shape{};
    int slice_count = 0;
    Picture pictures[pictures_in_flight];
    // written <= claimed <= handed, and handed - written never exceeds pictures_in_flight; picture
    // n lives in slot n % pictures_in_flight.
    int64_t handed = 0, claimed = 0, written = 0;  // pictures so far
    // Each written picture's coded slices are swapped in here, so an unchanged slice in a later
    // picture reuses these bytes.
    std::vector<Bytes> written_slices;  // the last written picture's, by slice
    Bytes packet;
    std::mutex lock;
    std::condition_variable to_code, coded;
    bool stopping = false;
    pthread_t coders[most_coders]{};
    int coder_count = 0;
    Ffv1Scratch own_scratch;  // for coding on the caller's thread when no coder could start
};

static MkvRun* run = nullptr;

static Picture& picture_at(int64_t number) { return run->pictures[number % pictures_in_flight]; }

static void code_picture(Picture& picture, Ffv1Scratch& scratch) {
    for (int i = 0; i < run->slice_count; ++i) {
        Bytes& slice = picture.slices[size_t(i)];
        slice.clear();
        if (!picture.same_as_before[size_t(i)])
            export_ffv1_encode_slice(picture.pixels.data(), run->shape.width, run->shape, i, scratch, slice);
    }
}

static void* coder_main(void*) {
    Ffv1Scratch scratch;
    std::unique_lock<std::mutex> held(run->lock);
    for (;;) {
        // Stopping is checked first, so a coder leaves even if pictures remain unclaimed; finish
        // writes them all before it stops the coders.
        run->to_code.wait(held, [] { return run->stopping || run->claimed < run->handed; });
        if (run->stopping) return nullptr;
        Picture& picture = picture_at(run->claimed++);
        picture.state = PictureState::coding;
        held.unlock();
        code_picture(picture, scratch);
        held.lock();
        picture.state = PictureState::coded;
        // All waiters are woken because the writer waits for one particular picture, not for any
        // picture.
        run->coded.notify_all();
    }
}

static void start_coders() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int wanted = int(std::clamp<long>(cores, 1, most_coders));
    // Stops at the first thread that cannot start; with zero threads, export_mkv_add codes on the
    // caller's thread.
    while (run->coder_count < wanted && pthread_create(&run->coders[run->coder_count], nullptr, coder_main, nullptr) == 0)
        ++run->coder_count;
}

static void stop_coders() {
    {
        std::lock_guard<std::mutex> held(run->lock);
        run->stopping = true;
    }
    run->to_code.notify_all();
    for (int i = 0; i < run->coder_count; ++i) pthread_join(run->coders[i], nullptr);
    run->coder_count = 0;
}

bool export_mkv_open(const MkvTarget& target, std::string& error) {
    export_mkv_abandon();
    run = new MkvRun;
    // With vga_pixels the shape gets vga_aspect_num over vga_aspect_den and the track is shown at
    // 4:3; otherwise the ratio is 1 over 1.
    run->shape = {target.width, target.height, target.vga_pixels ? vga_aspect_num : 1,
                  target.vga_pixels ? vga_aspect_den : 1};
    run->slice_count = export_ffv1_slice_count(target.height);
    run->written_slices.resize(size_t(run->slice_count));
    for (Picture& picture : run->pictures) {
        picture.pixels.resize(size_t(target.width) * size_t(target.height));
        picture.slices.resize(size_t(run->slice_count));
        picture.same_as_before.resize(size_t(run->slice_count));
    }
    MatroskaTrack track{target.width, target.height, target.vga_pixels, {'F', 'F', 'V', '1'}, 24,
                        export_ffv1_configuration(target.height)};
    if (!export_matroska_open(target.path, track, error)) {
        export_mkv_abandon();
        return false;
    }
    start_coders();
    return true;
}

// The oldest picture into the file once it is coded; with `wait`, waits for it.
static bool write_oldest(bool wait, bool& wrote, std::string& error) {
    wrote = false;
    Picture& picture = picture_at(run->written);
    {
        std::unique_lock<std::mutex> held(run->lock);
        // Every picture handed over has already been written.
        if (run->written == run->handed) return true;
        if (!wait && picture.state != PictureState::coded) return true;
        run->coded.wait(held, [&] { return picture.state == PictureState::coded; });
    }
    run->packet.clear();
    for (size_t i = 0; i < size_t(run->slice_count); ++i) {
        // A changed slice's new bytes move into written_slices, and its old bytes go back to the
        // slot, where the next coding clears them.
        if (!picture.same_as_before[i]) std::swap(run->written_slices[i], picture.slices[i]);
        run->packet.insert(run->packet.end(), run->written_slices[i].begin(), run->written_slices[i].end());
    }
    ++run->written;
    wrote = true;
    return export_matroska_add(run->packet.data(), run->packet.size(), picture.milliseconds, error);
}

static bool write_coded(std::string& error) {
    for (bool wrote = true; wrote;)
        if (!write_oldest(false, wrote, error)) return false;
    return true;
}

// Which slices have the same pixels as in the picture handed over before.
static void compare_slices(Picture& picture) {
    bool first = run->handed == 0;
    // Adding pictures_in_flight keeps the slot index from going negative when handed is zero; that
    // slot is then ignored because `first` is set. The slot before still holds its pixels, because
    // it is reused only pictures_in_flight pictures later.
    const Picture& before = picture_at(run->handed - 1 + pictures_in_flight);
    size_t width = size_t(run->shape.width);
    for (int i = 0; i < run->slice_count; ++i) {
        int top = 0, end = 0;
        export_ffv1_slice_rows(run->shape.height, i, top, end);
        size_t from = size_t(top) * width, count = size_t(end - top) * width;
        picture.same_as_before[size_t(i)] =
            !first && std::memcmp(picture.pixels.data() + from, before.pixels.data() + from, count * 4) == 0;
    }
}

bool export_mkv_add(const uint32_t* pixels, int64_t milliseconds, std::string& error) {
    if (!write_coded(error)) return false;
    bool wrote = false;
    // With pictures_in_flight pictures unwritten the ring is full, so the oldest must be coded and
    // written before its slot is filled again.
    if (run->handed - run->written == pictures_in_flight && !write_oldest(true, wrote, error)) return false;
    Picture& picture = picture_at(run->handed);
    size_t count = picture.pixels.size();
    // The top byte is cleared, so only colour counts in the comparison and the coding.
    for (size_t i = 0; i < count; ++i) picture.pixels[i] = pixels[i] & 0xFFFFFF;
    picture.milliseconds = milliseconds;
    compare_slices(picture);
    // With no coder, the picture is coded here and counted as handed and claimed at once, which
    // keeps the counters in order.
    if (run->coder_count == 0) {
        code_picture(picture, run->own_scratch);
        ++run->handed;
        ++run->claimed;
        return write_coded(error);
    }
    {
        std::lock_guard<std::mutex> held(run->lock);
        picture.state = PictureState::waiting;
        ++run->handed;
    }
    run->to_code.notify_one();
    return true;
}

bool export_mkv_finish(int64_t end_milliseconds, std::string& error) {
    // Waits for and writes every picture handed over before the coders are stopped.
    for (bool wrote = true; wrote;)
        if (!write_oldest(true, wrote, error)) return false;
    stop_coders();
    bool finished = export_matroska_finish(end_milliseconds, error);
    export_mkv_abandon();
    return finished;
}

void export_mkv_abandon() {
    // The coders are stopped and joined before run is freed, since they read it.
    if (run) stop_coders();
    export_matroska_abandon();
    delete run;
    run = nullptr;
}
