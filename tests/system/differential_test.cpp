// Every realistic animation (tools/content.h) and the demo through every way Tavrin shows it,
// against the pictures each file was made from (content_rgb), in order, over two loops, the
// loop-back record never a picture of its own:
//
//   reference    the recording front end on the simulated clock: every picture, each at the
//                refresh its file's speed gives
//   mkv, gif, apng, mp4
//                the exporter, each read back by ffmpeg and (GIF, APNG) by Python's imaging
//                library: every picture, with the times the README states for the format
//   mp4_in_browser
//                the .mp4 as a <video> element in headless Chromium shows it
//   page         the page's canvas in headless Chromium: every picture it draws, and samples
//   window       build/tavrin under this suite's X server: samples
//   export_from_pipe, export_from_process_substitution, window_from_pipe
//                the same file read from a pipe (/dev/stdin) and from <(cat FILE)
//
// The exports' pictures and times are held to the reference's; the reference's to the file's
// pictures and its speed. Where the clock is real, the window is sampled: each screenshot must be
// one of the pictures, in order, and the second loop must be seen; the page's canvas is read
// back at every picture it is given, and its screenshots are each held to the pictures given
// while they were taken. Ways that need what a run lacks (an X display, the browser build) are
// skipped and say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/bios.h"
#include "machine/keyboard.h"
#include "player/playlist.h"
#include "tests/support/colour_levels.h"
#include "tests/support/exported_files.h"
#include "tests/support/frame_readers.h"
#include "tests/support/process.h"
#include "tests/support/test_machine.h"
#include "tests/support/window_dump.h"
#include "tools/content.h"
#include "tools/demo.h"

namespace {

namespace fs = std::filesystem;

const std::string tavrin = TAVRIN_BINARY;
const std::string exporter = TAVRIN_EXPORT_BINARY;
const std::string web_site = TAVRIN_WEB_SITE;  // "" when the browser build is not tested
const std::string browser_driver = TAVRIN_BROWSER_DRIVER;

constexpr int loops = 2;
constexpr size_t picture_rgb_bytes = size_t(picture_bytes) * 3;

enum class Way {
    reference,
    mkv,
    gif,
    apng,
    mp4,
    mp4_in_browser,
    page,
    window,
    export_from_pipe,
    export_from_process_substitution,
    window_from_pipe,
};

const std::map<Way, std::string> way_names = {
    {Way::reference, "reference"},
    {Way::mkv, "mkv"},
    {Way::gif, "gif"},
    {Way::apng, "apng"},
    {Way::mp4, "mp4"},
    {Way::mp4_in_browser, "mp4_in_browser"},
    {Way::page, "page"},
    {Way::window, "window"},
    {Way::export_from_pipe, "export_from_pipe"},
    {Way::export_from_process_substitution, "export_from_process_substitution"},
    {Way::window_from_pipe, "window_from_pipe"},
};

bool on_real_clock(Way way) { return way == Way::page || way == Way::window || way == Way::window_from_pipe; }

// How much of each animation a way is given. Whole files where they cost little; short cuts
// (content_animation's prefix, which still loops) where whole files add nothing:
// - the 1,200-frame starfield is played whole by the reference and exported whole to GIF, which
//   prove its length; its 2,400 pictures through the other formats' readers take 10 to 20 s
//   each, where 120 frames hold the same kinds of record;
// - H.264 at 960 x 720 costs 0.1 to 0.2 s a picture: 8 frames, two loops;
// - the real clock holds each frame 0.14 s (real_clock_speed): 8 frames, two loops;
// except mixed_chunks, whose 16 frames hold every kind of chunk and both palette changes, and
// near_bound, whose 6 frames are all of it.
constexpr int short_cut = 8, long_cut = 120;

int frames_for(const std::string& name, Way way) {
    if (way == Way::reference || way == Way::gif || name == "mixed_chunks") return 0;
    bool exported_whole = way == Way::mkv || way == Way::apng || way == Way::export_from_pipe ||
                          way == Way::export_from_process_substitution;
    if (exported_whole) return name == "starfield" ? long_cut : 0;
    return short_cut;
}

// On the real clock each frame is held this many ticks (0.14 s), so that samples cannot
// straddle two pictures and seldom miss one: a screenshot of the window takes some 30 ms, of the
// page 50 to 300 ms.
constexpr int16_t real_clock_speed = 10;

// The demo as make_demo writes it, or its first frame_count frames.
ContentAnimation demo_animation(int frame_count) {
    ContentAnimation demo{"demo", demo_speed, demo_frames(), {}};
    if (frame_count > 0 && frame_count < int(demo.frames.size())) demo.frames.resize(size_t(frame_count));
    return demo;
}

// Each animation and cut made once a run: the generator's dithered landscapes take seconds in
// the sanitizer's build.
ContentAnimation animation_for(const std::string& name, Way way) {
    static std::map<std::pair<std::string, int>, ContentAnimation> made;
    int count = frames_for(name, way);
    auto found = made.find({name, count});
    if (found == made.end())
        found = made.emplace(std::make_pair(name, count),
                             name == "demo" ? demo_animation(count) : content_animation(name, count))
                    .first;
    ContentAnimation animation = found->second;
    if (on_real_clock(way)) animation.speed = real_clock_speed;
    return animation;
}

bool same_picture(const WriterFrame& a, const WriterFrame& b) { return a.pixels == b.pixels && a.palette == b.palette; }

// The frame records a run reads, and the pictures they show: record 0 is frame 1 as the file is
// opened, record k frame k mod N (the loop-back record shows frame 1 again). A record that
// changes nothing on the screen (a held frame) is no picture of its own.
struct Records {
    int frame_count;
    std::vector<int> changing;  // the records that show a new picture, in order: one a place

    int frame_of(int record) const { return record % frame_count; }
    // The place of the picture the record shows.
    size_t place_of(int record) const {
        return size_t(std::upper_bound(changing.begin(), changing.end(), record) - changing.begin()) - 1;
    }
};

Records records_of(const ContentAnimation& animation, int record_count) {
    Records records{int(animation.frames.size()), {0}};
    for (int k = 1; k < record_count; ++k)
        if (!same_picture(animation.frames[size_t(records.frame_of(k))],
                          animation.frames[size_t(records.frame_of(k - 1))]))
            records.changing.push_back(k);
    return records;
}

std::string describe_record(const Records& records, int record) {
    return "record " + std::to_string(record) + " (frame " + std::to_string(records.frame_of(record) + 1) +
           " of pass " + std::to_string(record / records.frame_count + 1) + ")";
}

Rgb intended_picture(const Bytes& rgb, int frame) {
    auto start = rgb.begin() + long(size_t(frame) * picture_rgb_bytes);
    return Rgb(start, start + long(picture_rgb_bytes));
}

// The PC's clocks as the program meets them, in nanoseconds of the simulated clock. The timer's
// input runs at 1,193,182 Hz; the program sets the divisor 0x4242 within the first, slow,
// period of 65,536 that the BIOS set, and the counter takes it when that period ends. The VGA
// begins a retrace 70.086 times a second; the retrace lasts two scan lines (64 us), and a
// picture decoded in it is shown when it ends.
constexpr int64_t timer_input_hz = 1'193'182, boot_divisor = 65'536, fast_divisor = 0x4242;
constexpr int64_t refresh_millihertz = 70'086, retrace_ns = 64'000;
constexpr int64_t ns_per_s = 1'000'000'000;

int64_t retrace_start(int64_t index) { return int64_t(__int128(index) * 1000 * ns_per_s / refresh_millihertz); }

// The time of the fast timer's tick that makes the count `count` (counted from 1).
int64_t tick_time(int64_t count) {
    __int128 periods = boot_divisor + fast_divisor * (count - 1);
    return int64_t((periods * ns_per_s + timer_input_hz - 1) / timer_input_hz);
}

// Ticks of the fast timer by the time.
int64_t ticks_by(int64_t time_ns) {
    int64_t count =
        std::max<int64_t>(0, int64_t(__int128(time_ns) * timer_input_hz / ns_per_s - boot_divisor) / fast_divisor);
    while (tick_time(count + 1) <= time_ns) ++count;
    while (count > 0 && tick_time(count) > time_ns) --count;
    return count;
}

// The retrace that first shows a picture handed over at the time.
int64_t retrace_showing(int64_t time_ns) {
    int64_t index = int64_t(__int128(time_ns - retrace_ns) * refresh_millihertz / (1000 * ns_per_s));
    while (retrace_start(index + 1) + retrace_ns <= time_ns) ++index;
    while (retrace_start(index) + retrace_ns > time_ns) --index;
    return index;
}

// The retrace each record is decoded in, as the file's speed gives it, from record 2 (frame 3)
// on: a frame is held until the tick count reaches its deadline, `speed` ticks after the count
// that ended the wait before, and the next is decoded in the first retrace that ends after the
// deadline's tick. Record 2's deadline counts from the start of playing, in frame 1's retrace.
// Records 0 and 1 are -1: frame 1 and frame 2 are shown as soon as the file is open.
std::vector<int64_t> retraces_from_speed(int64_t first_retrace, int speed, int record_count) {
    std::vector<int64_t> retraces(size_t(record_count), -1);
    int64_t retrace = first_retrace;
    int64_t deadline = ticks_by(retrace_start(first_retrace)) + speed;
    for (int k = 2; k < record_count; ++k) {
        int64_t due = tick_time(deadline);
        while (retrace_start(retrace) + retrace_ns <= due) ++retrace;
        deadline = ticks_by(std::max(retrace_start(retrace), due)) + speed;
        retraces[size_t(k)] = retrace;
    }
    return retraces;
}

// The first few failures of a case in full and the rest counted, so that a broken way does not
// print thousands of lines.
struct Failures {
    std::vector<std::string> lines;
    int more = 0;

    void add(const std::string& line) {
        if (lines.size() < 12)
            lines.push_back(line);
        else
            ++more;
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        if (more) all += "and " + std::to_string(more) + " more\n";
        return all;
    }
};

// The reference: the player on the simulated clock with a front end that compares each picture
// handed over with the one intended at its place as it comes.
struct ReferenceWatch {
    const Bytes* rgb = nullptr;
    const Records* records = nullptr;
    size_t places_wanted = 0;
    std::vector<int64_t> times;
    std::vector<std::string> differences;
    bool escape_sent = false;
};

ReferenceWatch watch;

Rgb shown_rgb(const uint8_t* pixels, const uint8_t* dac) {
    uint8_t colours[dac_bytes];
    for (size_t i = 0; i < size_t(dac_bytes); ++i) colours[i] = widened(dac[i]);
    Rgb out(picture_rgb_bytes);
    uint8_t* at = out.data();
    for (const uint8_t* pixel = pixels; pixel < pixels + picture_bytes; ++pixel, at += 3)
        std::memcpy(at, colours + 3 * *pixel, 3);
    return out;
}

void watching_present(const uint8_t* pixels, const uint8_t* dac, int64_t time_ns) {
    size_t place = watch.times.size();
    watch.times.push_back(time_ns);
    if (place >= watch.records->changing.size()) return;
    int frame = watch.records->frame_of(watch.records->changing[place]);
    watch.differences.push_back(picture_difference(shown_rgb(pixels, dac), intended_picture(*watch.rgb, frame)));
}

// Esc once every place has been shown: the program ends as it does for a person.
void watching_pump_events() {
    recording_front_end.pump_events();
    constexpr uint8_t escape_codes[] = {0x01, 0x01 | keyboard_break_bit};
    if (watch.times.size() == watch.places_wanted && !watch.escape_sent) watch.escape_sent = keyboard_send(escape_codes);
}

const FrontEnd watching_front_end = {recording_front_end.open_window, recording_front_end.close_window,
                                     watching_present, watching_pump_events};

struct Reference {
    Records records;
    std::vector<int64_t> times;  // of each place, as the front end was handed it
    std::vector<std::string> differences;
    std::vector<int64_t> retraces_by_speed;  // of each record, from the first picture's

    // The refresh that first shows what the record leaves on the screen: as the front end was
    // handed it, or for a record that changes nothing, as the speed gives it.
    int64_t refresh_of(int record) const {
        size_t place = records.place_of(record);
        if (records.changing[place] == record && place < times.size()) return retrace_showing(times[place]);
        return retraces_by_speed[size_t(record)];
    }
};

// Three passes of the program: its first, then the two loops an export records, up to the
// record that shows frame 1 again after them.
Reference play_reference(const std::string& path, const ContentAnimation& animation, const Bytes& rgb) {
    int frame_count = int(animation.frames.size());
    int record_count = (loops + 1) * frame_count + 1;
    Reference reference{records_of(animation, record_count), {}, {}, {}};
    watch = ReferenceWatch{&rgb, &reference.records, reference.records.changing.size(), {}, {}, false};
    test_boot_machine(ClockKind::simulated, &watching_front_end);
    program_reset();
    std::string program = "tavrin", file = path;
    std::vector<char*> argv{program.data(), file.data(), nullptr};
    testing::internal::CaptureStdout();
    player::main(2, argv.data());
    testing::internal::GetCapturedStdout();
    reference.times = watch.times;
    reference.differences = watch.differences;
    if (!reference.times.empty())
        reference.retraces_by_speed =
            retraces_from_speed(retrace_showing(reference.times[0]), animation.speed, record_count);
    return reference;
}

// Whole files written once a run, for the cases that share them.
struct Made {
    std::string path;
    Bytes rgb;
    Reference reference;
    std::string mp4;  // its .mp4, once the mp4 case has made it
};

std::string cache_folder() {
    static std::string folder = [] {
        std::string made = (fs::temp_directory_path() / ("tavrin-differential-" + std::to_string(getpid()))).string();
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

Made& made_for(const ContentAnimation& animation) {
    static std::map<std::string, Made> made;
    std::string key =
        animation.name + "-" + std::to_string(animation.frames.size()) + "-" + std::to_string(animation.speed);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    Made& fresh = made[key];
    fresh.path = cache_folder() + "/" + key + ".fli";
    EXPECT_TRUE(write_file(fresh.path, content_fli(animation)));
    fresh.rgb = content_rgb(animation);
    fresh.reference = play_reference(fresh.path, animation, fresh.rgb);
    return fresh;
}

// What an export of `loops` loops must hold, from the reference: from the loop-back record's
// refresh (record N), the picture on the screen then and each new one of records N + 1 to
// 3N - 1, until the refresh of record 3N, which would show frame 1 again.
Expected expected_export(const Reference& reference) {
    const Records& records = reference.records;
    int n = records.frame_count, end = (loops + 1) * n;
    Expected expected{{}, {}, 0};
    if (records.place_of(end) >= reference.times.size()) return expected;
    int64_t base = reference.refresh_of(n);
    for (int record = n; record < end; ++record) {
        if (record > n && records.changing[records.place_of(record)] != record) continue;
        expected.frames.push_back(records.frame_of(records.changing[records.place_of(record)]));
        expected.refreshes.push_back(reference.refresh_of(record) - base);
    }
    expected.end_refresh = reference.refresh_of(end) - base;
    return expected;
}

struct ProgramRun {
    int status = -1;
    std::string output, errors;
};

ProgramRun run_to_end(Process process, double seconds) {
    ProgramRun run;
    run.status = wait_for_exit(process, seconds);
    kill_process(process);
    run.output = process_output(process);
    run.errors = process_errors(process);
    return run;
}

std::string extension_of(Way way) {
    switch (way) {
        case Way::gif: return "gif";
        case Way::apng: return "apng";
        case Way::mp4:
        case Way::mp4_in_browser: return "mp4";
        default: return "mkv";
    }
}

// The exporter on the file, or on a pipe or a process substitution that carries it, as bash
// makes them.
ProgramRun export_loops(Way way, const std::string& input, const std::string& output) {
    std::string exporting = "\"$1\" --loops " + std::to_string(loops);
    std::string command = way == Way::export_from_pipe ? "cat \"$0\" | " + exporting + " /dev/stdin \"$2\""
                          : way == Way::export_from_process_substitution ? exporting + " <(cat \"$0\") \"$2\""
                                                                         : exporting + " \"$0\" \"$2\"";
    return run_to_end(start_process("/bin/bash", {"-c", command, input, exporter, output}), 300);
}

class DifferentialTest : public testing::TestWithParam<std::pair<std::string, Way>> {
protected:
    std::string name() const { return GetParam().first; }
    Way way() const { return GetParam().second; }

    void check_reference();
    void check_export();
    void check_video_in_browser();
    void check_page();
    void check_window();
    std::string folder() { return temporary_directory(); }
};

void DifferentialTest::check_reference() {
    ContentAnimation animation = animation_for(name(), way());
    const Made& made = made_for(animation);
    const Reference& reference = made.reference;
    const Records& records = reference.records;
    ASSERT_GE(reference.times.size(), records.changing.size()) << "the reference showed too few pictures";
    const std::vector<int64_t>& retraces = reference.retraces_by_speed;
    Failures failures;
    for (size_t place = 0; place < records.changing.size(); ++place) {
        int record = records.changing[place];
        if (!reference.differences[place].empty())
            failures.add(describe_record(records, record) + ": " + reference.differences[place]);
        int64_t wanted = retraces[size_t(record)];
        if (wanted >= 0 && retrace_showing(reference.times[place]) != wanted)
            failures.add(describe_record(records, record) + " shown at refresh " +
                         std::to_string(retrace_showing(reference.times[place])) + ", its speed gives " +
                         std::to_string(wanted));
    }
    EXPECT_EQ(failures.text(), "");
}

// Every picture against the one intended at its place, exactly, or for an .mp4 within the
// README's bound at the source pixels' centres (H.264's 4:2:0 colour and its trip through YUV
// cannot be exact).
void check_pictures(const std::string& reader, const std::function<size_t(const FrameVisitor&)>& read_each,
                    const std::vector<Rgb>& wanted, bool mp4, int width, int height) {
    Failures failures;
    size_t j = 0;
    size_t count = read_each([&](const RgbFrame& frame) {
        if (j < wanted.size()) {
            std::string difference =
                mp4 ? beyond_mean_error(at_source_centres(frame, width, height), wanted[j], mp4_mean_error_bound)
                    : picture_difference(frame, wanted[j]);
            if (!difference.empty()) failures.add(reader + ", picture " + std::to_string(j + 1) + ": " + difference);
        }
        ++j;
    });
    EXPECT_EQ(count, wanted.size()) << reader << " read that many pictures";
    EXPECT_EQ(failures.text(), "");
}

// The rectangle around the pixels whose colour differs, left, top, right and bottom (the last
// two past them); a single pixel at the corner where none does.
std::array<int, 4> changed_extent(const Rgb& before, const Rgb& after) {
    std::array<int, 4> extent{screen_width, screen_height, 0, 0};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            size_t at = (size_t(y) * screen_width + size_t(x)) * 3;
            if (std::equal(before.begin() + long(at), before.begin() + long(at + 3), after.begin() + long(at)))
                continue;
            extent = {std::min(extent[0], x), std::min(extent[1], y), std::max(extent[2], x + 1),
                      std::max(extent[3], y + 1)};
        }
    if (extent[2] == 0) return {0, 0, 1, 1};
    return extent;
}

// What a GIF holds beside its pictures and times: in each frame after the first only the
// rectangle around the pixels whose colour changed, no pixel shape, and a delay of 1 centisecond
// where a hold rounds to it, which ffmpeg's player, as browsers do, takes for 10.
void check_gif_frames(const std::string& output, const std::vector<Rgb>& wanted, const Probe& probed) {
    std::vector<std::array<int, 4>> extents = imaging_library_extents(output);
    ASSERT_EQ(extents.size(), wanted.size());
    Failures failures;
    for (size_t j = 0; j < extents.size(); ++j) {
        std::array<int, 4> changed =
            j == 0 ? std::array<int, 4>{0, 0, screen_width, screen_height} : changed_extent(wanted[j - 1], wanted[j]);
        if (extents[j] != changed)
            failures.add("picture " + std::to_string(j + 1) + " stores another rectangle than the one that changed");
    }
    EXPECT_EQ(failures.text(), "");
    EXPECT_EQ(probed.sample_aspect_ratio, "N/A");
    std::istringstream played(
        command_output("ffprobe -v error -select_streams v:0 -show_entries packet=duration "
                       "-of csv=print_section=0 '" +
                       output + "'"));
    size_t j = 0;
    for (int64_t duration; played >> duration && j < probed.durations.size(); ++j) {
        if (probed.durations[j] == 1) {
            EXPECT_EQ(duration, 10) << "picture " << j + 1;
        }
    }
}

void DifferentialTest::check_export() {
    ContentAnimation animation = animation_for(name(), way());
    Made& made = made_for(animation);
    Expected expected = expected_export(made.reference);
    ASSERT_FALSE(expected.frames.empty()) << "the reference showed too few pictures";
    std::vector<Rgb> wanted;
    for (int frame : expected.frames) wanted.push_back(intended_picture(made.rgb, frame));

    std::string format = extension_of(way());
    std::string output = folder() + "/out." + format;
    ProgramRun run = export_loops(way(), made.path, output);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    if (way() == Way::mp4) made.mp4 = output;

    Probe probed = probe(output);
    std::map<std::string, std::string> stream = probed.stream;
    if (format == "mkv") {
        // FFV1 on RGB, lossless; the VGA's 5:6 pixels, shown at 4:3.
        EXPECT_EQ(stream["codec_name"], "ffv1");
        EXPECT_EQ(stream["pix_fmt"], "bgr0");
        EXPECT_EQ(probed.sample_aspect_ratio, "5:6");
        EXPECT_EQ(stream["display_aspect_ratio"], "4:3");
    } else if (format == "mp4") {
        EXPECT_EQ(probed.sample_aspect_ratio, "1:1");
        expect_shareable_h264(probed);
    } else if (format == "apng") {
        // 24-bit RGB; the VGA's 5:6 pixels in pHYs as libav writes and reads a sample aspect
        // ratio, 5 across and 6 down (which the PNG standard reads as pixels 6:5 wide).
        EXPECT_EQ(stream["pix_fmt"], "rgb24");
        EXPECT_EQ(probed.sample_aspect_ratio, "5:6");
        EXPECT_EQ(apng_pixels_per_unit(output), (std::pair<int64_t, int64_t>{5, 6}));
    }
    int width = format == "mp4" ? 960 : 320, height = format == "mp4" ? 720 : 200;
    ASSERT_EQ(probed.width, width);
    ASSERT_EQ(probed.height, height);
    expect_times(format, output, probed, expected);

    check_pictures(
        "ffmpeg", [&](const FrameVisitor& visit) { return ffmpeg_each_frame(output, width, height, visit); }, wanted,
        format == "mp4", width, height);
    if (format == "gif" || format == "apng") {
        check_pictures(
            "the imaging library",
            [&](const FrameVisitor& visit) { return imaging_library_each_frame(output, width, height, visit); }, wanted,
            false, width, height);
        EXPECT_EQ(imaging_library_loop(output), "0") << "the file does not loop for ever";
        if (format == "gif") check_gif_frames(output, wanted, probed);
        // The imaging library's own reading of the times: whole centiseconds in a GIF, each
        // APNG delay's fraction.
        std::vector<double> durations = imaging_library_durations(output);
        ASSERT_EQ(durations.size(), wanted.size());
        for (size_t j = 0; j < durations.size(); ++j) {
            int64_t refresh = expected.refreshes[j];
            int64_t end = j + 1 < durations.size() ? expected.refreshes[j + 1] : expected.end_refresh;
            double wanted_ms = format == "gif" ? 10.0 * double(nearest_centisecond(end) - nearest_centisecond(refresh))
                                               : 1000.0 * seconds_of(end - refresh);
            EXPECT_NEAR(durations[j], wanted_ms, 1e-6) << "picture " << j + 1;
        }
    }
}

// The distinct pictures of an animation, and at each place of a run the one it shows.
struct Pictures {
    std::vector<Rgb> distinct;
    std::vector<int> first_frame;  // of each distinct picture, from 0
    std::vector<int> at_place;
    int places_a_loop = 0;
};

Pictures pictures_of(const Made& made) {
    Pictures pictures;
    const Records& records = made.reference.records;
    for (int record : records.changing) {
        Rgb picture = intended_picture(made.rgb, records.frame_of(record));
        auto found = std::find(pictures.distinct.begin(), pictures.distinct.end(), picture);
        pictures.at_place.push_back(int(found - pictures.distinct.begin()));
        if (found != pictures.distinct.end()) continue;
        pictures.distinct.push_back(picture);
        pictures.first_frame.push_back(records.frame_of(record));
    }
    int n = records.frame_count;
    pictures.places_a_loop = int(records.place_of(2 * n) - records.place_of(n));
    return pictures;
}

bool write_pictures(const std::string& path, const std::vector<Rgb>& pictures) {
    Bytes all;
    for (const Rgb& picture : pictures) append(all, picture);
    return write_file(path, all);
}

constexpr int black_screen = -2, no_picture = -1;

std::string picture_name(int shown, const Pictures& pictures) {
    if (shown == black_screen) return "a black screen";
    if (shown < 0 || size_t(shown) >= pictures.distinct.size()) return "none of the pictures";
    return "frame " + std::to_string(pictures.first_frame[size_t(shown)] + 1) + "'s picture";
}

// The screen before frame 1 comes is black; so may a picture of the animation be.
bool shows_black(int shown, const Pictures& pictures) {
    if (shown == black_screen) return true;
    if (shown < 0) return false;
    const Rgb& picture = pictures.distinct[size_t(shown)];
    return std::all_of(picture.begin(), picture.end(), [](uint8_t v) { return v == 0; });
}

// Samples of a screen on the real clock against the places of a run: each must show one of the
// pictures (black only before the first), at the place of the sample before it or at most half
// a loop on: pictures may be missed between samples, but a step back is seen. The place
// reached, and what went wrong.
int max_leap(const Pictures& pictures) { return std::max(2, pictures.places_a_loop / 2); }

struct Following {
    int place = -1;
    int samples = 0;
    std::string problem;
};

void follow(Following& following, int shown, const std::string& detail, const Pictures& pictures) {
    int sample = ++following.samples;
    if (!following.problem.empty()) return;
    if (following.place < 0 && shows_black(shown, pictures)) return;
    if (shown < 0) {
        following.problem = "sample " + std::to_string(sample) + " shows none of the pictures" + detail;
        return;
    }
    int from = std::max(following.place, 0), last = following.place + max_leap(pictures);
    for (int place = from; place <= last && place < int(pictures.at_place.size()); ++place)
        if (pictures.at_place[size_t(place)] == shown) {
            following.place = place;
            return;
        }
    following.problem = "sample " + std::to_string(sample) + " shows " + picture_name(shown, pictures) +
                        ", which does not come within " + std::to_string(max_leap(pictures)) +
                        " pictures after place " + std::to_string(following.place);
}

// The second loop seen to its last picture.
bool both_loops_seen(const Following& following, const Pictures& pictures) {
    return following.place >= 2 * pictures.places_a_loop - 1;
}

int picture_shown(const Rgb& centres, const Pictures& pictures, std::string& detail) {
    size_t nearest = 0, fewest = SIZE_MAX;
    for (size_t i = 0; i < pictures.distinct.size(); ++i) {
        size_t differ = 0;
        for (size_t p = 0; p < centres.size() && differ < fewest; p += 3)
            differ += !std::equal(centres.begin() + long(p), centres.begin() + long(p + 3),
                                  pictures.distinct[i].begin() + long(p));
        if (differ == 0) return int(i);
        if (differ < fewest) nearest = i, fewest = differ;
    }
    if (std::all_of(centres.begin(), centres.end(), [](uint8_t v) { return v == 0; })) return black_screen;
    detail = " (the nearest, frame " + std::to_string(pictures.first_frame[nearest] + 1) + "'s picture, differs in " +
             std::to_string(fewest) + " pixels)";
    return no_picture;
}

// The browser's part (tests/system/web/differential.js): what it printed, a line each.
std::vector<std::string> browser_lines(const std::vector<std::string>& arguments, double seconds) {
    std::vector<std::string> command{browser_driver};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramRun run = run_to_end(start_process("/usr/bin/node", command), seconds);
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        EXPECT_NE(line.rfind("error ", 0), 0u) << line;
        lines.push_back(line);
    }
    return lines;
}

// The README's bound for ffmpeg's decoding holds in the browser too, where the colours are
// converted as a browser with a GPU converts them (SwiftShader here): BT.709 exactly, chroma
// interpolated between its samples. At 960 x 720 a source pixel is 1.5 chroma samples wide, so
// at its centre the colour mixes its neighbours'; on television static, whose neighbouring
// pixels all differ, that is a mean error of 13.2 levels (ffmpeg takes each pixel's own chroma
// sample and stays within 3). The others show at most 1.7; converted by BT.601's matrix under
// BT.709's tag, 3.0 to 10.3 where their colours are not dark.
double browser_mean_error_bound(const std::string& name) { return name == "near_bound" ? 14 : mp4_mean_error_bound; }

void DifferentialTest::check_video_in_browser() {
    if (web_site.empty()) GTEST_SKIP() << "no browser build to test (TAVRIN_WEB_TESTS)";
    ContentAnimation animation = animation_for(name(), way());
    Made& made = made_for(animation);
    Expected expected = expected_export(made.reference);
    ASSERT_FALSE(expected.frames.empty()) << "the reference showed too few pictures";
    std::vector<Rgb> wanted;
    std::string spans;
    for (size_t j = 0; j < expected.frames.size(); ++j) {
        wanted.push_back(intended_picture(made.rgb, expected.frames[j]));
        int64_t end = j + 1 < expected.frames.size() ? expected.refreshes[j + 1] : expected.end_refresh;
        spans += std::to_string(seconds_of(expected.refreshes[j])) + " " + std::to_string(seconds_of(end)) + "\n";
    }
    ASSERT_TRUE(write_pictures(folder() + "/pictures.rgb", wanted));
    ASSERT_TRUE(write_file(folder() + "/times.txt", Bytes(spans.begin(), spans.end())));
    // The mp4 case's file, or one made here when that case has not run.
    if (made.mp4.empty()) {
        ProgramRun run = export_loops(Way::mp4, made.path, folder() + "/made.mp4");
        ASSERT_EQ(run.status, 0) << run.errors;
        made.mp4 = folder() + "/made.mp4";
    }
    fs::copy_file(made.mp4, folder() + "/video.mp4", fs::copy_options::overwrite_existing);

    std::vector<std::string> lines =
        browser_lines({"video", "--folder", folder(), "--file", "video.mp4", "--times", folder() + "/times.txt"}, 120);
    Failures failures;
    size_t shown = 0;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string kind;
        size_t j = 0;
        double media_time = 0, mean = 0, percentile = 0;
        if (!(fields >> kind >> j >> media_time >> mean >> percentile) || kind != "video" || j >= wanted.size())
            continue;
        ++shown;
        // The element gives times in microseconds.
        double start = seconds_of(expected.refreshes[j]);
        if (!(std::fabs(media_time - start) < 1e-5))
            failures.add("picture " + std::to_string(j + 1) + " shown at " + std::to_string(media_time) + " s, not " +
                         std::to_string(start));
        if (!(mean <= browser_mean_error_bound(name())))
            failures.add("picture " + std::to_string(j + 1) + ": mean error " + std::to_string(mean) +
                         ", 99th percentile " + std::to_string(percentile));
    }
    EXPECT_EQ(shown, wanted.size());
    EXPECT_EQ(failures.text(), "");
}

void DifferentialTest::check_page() {
    if (web_site.empty()) GTEST_SKIP() << "no browser build to test (TAVRIN_WEB_TESTS)";
    ContentAnimation animation = animation_for(name(), way());
    const Made& made = made_for(animation);
    Pictures pictures = pictures_of(made);
    ASSERT_TRUE(write_pictures(folder() + "/pictures.rgb", pictures.distinct));
    ASSERT_TRUE(write_file(folder() + "/" + name() + ".fli", content_fli(animation)));
    // The page shows black before frame 1 comes: one more picture drawn.
    size_t draws_wanted = size_t(2 * pictures.places_a_loop + 2);
    double seconds = 10 + 3.0 * double(draws_wanted) * animation.speed * 0.0143;
    std::vector<std::string> lines =
        browser_lines({"page", "--site", web_site, "--folder", folder(), "--file", name() + ".fli", "--draws",
                       std::to_string(draws_wanted), "--seconds", std::to_string(seconds)},
                      seconds + 60);

    struct Sample {
        int before, after, shown;
        std::string detail;
    };
    std::vector<Sample> samples;
    // The page's pictures before it, and which picture; how it differs from the nearest.
    std::vector<std::pair<std::pair<int, int>, std::string>> draws;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string kind, shown, detail;
        int before = 0, after = 0;
        fields >> kind;
        if (kind == "draw") fields >> before;
        if (kind == "sample") fields >> before >> after;
        fields >> shown;
        std::string nearest_word;
        int nearest = 0, differ = 0;
        if (fields >> nearest_word >> nearest >> differ && nearest >= 0 && size_t(nearest) < pictures.distinct.size())
            detail = " (the nearest, " + picture_name(nearest, pictures) + ", differs in " + std::to_string(differ) +
                     " pixels)";
        int index = shown == "black" ? black_screen : std::atoi(shown.c_str());
        if (kind == "sample") samples.push_back({before, after, index, detail});
        if (kind == "draw") draws.push_back({{before, index}, detail});
    }

    // Every picture the canvas was given, read back as it was drawn: in order, each the picture
    // of its place, one a picture the page showed. The page shows black before frame 1 comes.
    ASSERT_FALSE(draws.empty());
    Failures failures;
    size_t offset =
        shows_black(draws[0].first.second, pictures) && !shows_black(pictures.at_place[0], pictures) ? 1 : 0;
    EXPECT_GE(draws.size(), offset + size_t(2 * pictures.places_a_loop + 1)) << "too few pictures drawn";
    auto place_name = [&](size_t place) {
        return picture_name(pictures.at_place[place], pictures) + " of " +
               describe_record(made.reference.records, made.reference.records.changing[place]);
    };
    for (size_t j = 0; j < draws.size(); ++j) {
        auto [present, shown] = draws[j].first;
        if (present != int(j))
            failures.add("drawing " + std::to_string(j) + " came with the page's picture " + std::to_string(present));
        if (j < offset || j - offset >= pictures.at_place.size()) continue;
        if (shown != pictures.at_place[j - offset])
            failures.add("drawing " + std::to_string(j) + " shows " + picture_name(shown, pictures) + draws[j].second +
                         ", not " + place_name(j - offset));
    }

    // The screenshots: each one of the pictures the page had on its canvas while it was taken,
    // and some in each loop.
    int places_seen[2] = {0, 0};
    for (size_t k = 0; k < samples.size(); ++k) {
        const Sample& sample = samples[k];
        bool matched = false;
        for (int present = std::max(sample.before - 1, 0); present <= sample.after - 1 && !matched; ++present) {
            size_t draw = size_t(present);
            matched = draw < offset ? shows_black(sample.shown, pictures)
                                    : draw - offset < pictures.at_place.size() &&
                                          sample.shown == pictures.at_place[draw - offset];
            if (matched && draw >= offset)
                ++places_seen[std::min<size_t>((draw - offset) / size_t(pictures.places_a_loop), 1)];
        }
        if (!matched && sample.before > 0)
            failures.add("screenshot " + std::to_string(k + 1) + " shows " + picture_name(sample.shown, pictures) +
                         sample.detail + ", not the page's picture " + std::to_string(sample.before - 1) +
                         (sample.after != sample.before ? " to " + std::to_string(sample.after - 1) : std::string()));
    }
    EXPECT_EQ(failures.text(), "");
    EXPECT_GT(places_seen[0], 0) << "no screenshot in the first loop";
    EXPECT_GT(places_seen[1], 0) << "no screenshot in the second loop";
}

// Each of the 64,000 picture pixels at its centre in the window's 4:3 letterbox, at 8 bits.
Rgb window_centres(const Screenshot& shot, std::string& problem) {
    Rgb centres;
    if (shot.pixels.empty()) {
        problem = "no screenshot";
        return centres;
    }
    if (channel_bits(shot, 0) != 8 || channel_bits(shot, 1) != 8 || channel_bits(shot, 2) != 8) {
        problem = "a display of other than 8 bits a channel";
        return centres;
    }
    Geometry box = letterbox_of(shot.window);
    centres.reserve(picture_rgb_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            int wx = box.x + (2 * x + 1) * box.width / 640, wy = box.y + (2 * y + 1) * box.height / 400;
            size_t at = size_t(wy) * size_t(shot.window.width) + size_t(wx);
            for (int c = 0; c < 3; ++c) centres.push_back(uint8_t(channel_level(shot, at, c)));
        }
    return centres;
}

void DifferentialTest::check_window() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (ctest runs this suite on one of its own)";
    ContentAnimation animation = animation_for(name(), way());
    const Made& made = made_for(animation);
    Pictures pictures = pictures_of(made);
    Process player = way() == Way::window_from_pipe
                         ? start_process("/bin/bash", {"-c", "cat \"$0\" | exec \"$1\" /dev/stdin", made.path, tavrin})
                         : start_process(tavrin, {made.path});
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        window = command_output("xdotool search --name '^Tavrin$' 2>/dev/null | head -n 1");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << "no window; the player's output: " << process_output(player)
                                 << process_errors(player);

    Following sampled;
    double loop_seconds = double(pictures.places_a_loop) * animation.speed * 0.0143;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(10 + 4 * loop_seconds);
    while (sampled.problem.empty() && !both_loops_seen(sampled, pictures) && std::chrono::steady_clock::now() < until) {
        Screenshot shot;
        read_window_dump(command_output("xwd -silent -nobdrs -id " + window + " 2>/dev/null"), shot);
        std::string problem, detail;
        Rgb centres = window_centres(shot, problem);
        if (!problem.empty()) {
            ProgramRun run = run_to_end(player, 0.5);
            FAIL() << problem << " after " << sampled.samples << " samples; the player "
                   << (run.status < 0 ? "still runs" : "ended with status " + std::to_string(run.status)) << ": "
                   << run.output << run.errors;
        }
        follow(sampled, picture_shown(centres, pictures, detail), detail, pictures);
    }
    EXPECT_EQ(sampled.problem, "");
    EXPECT_TRUE(both_loops_seen(sampled, pictures))
        << "samples reached place " << sampled.place << " of " << 2 * pictures.places_a_loop << " in "
        << sampled.samples << " samples";
    command_output("xdotool key --window " + window + " Escape");
    ProgramRun run = run_to_end(player, 10);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

TEST_P(DifferentialTest, ShowsTheIntendedPicturesInOrder) {
    switch (way()) {
        case Way::reference: check_reference(); break;
        case Way::mp4_in_browser: check_video_in_browser(); break;
        case Way::page: check_page(); break;
        case Way::window:
        case Way::window_from_pipe: check_window(); break;
        default: check_export(); break;
    }
}

std::vector<std::pair<std::string, Way>> every_case() {
    std::vector<std::string> names = content_names();
    names.push_back("demo");
    std::vector<std::pair<std::string, Way>> cases;
    for (const std::string& name : names)
        for (const auto& [way, way_name] : way_names)
            if (way != Way::window_from_pipe) cases.push_back({name, way});
    // Once through the window is enough for a pipe: its bytes are the exporter's cases' too.
    cases.push_back({"demo", Way::window_from_pipe});
    return cases;
}

void PrintTo(const std::pair<std::string, Way>& c, std::ostream* out) {
    *out << c.first << " " << way_names.at(c.second);
}

std::string case_name(const testing::TestParamInfo<std::pair<std::string, Way>>& info) {
    return info.param.first + "_" + way_names.at(info.param.second);
}

INSTANTIATE_TEST_SUITE_P(Content, DifferentialTest, testing::ValuesIn(every_case()), case_name);

}  // namespace
