// Every malformed or foreign file of the shared hostile collection, played by build/tavrin: it
// ends in one of the program's own messages and statuses, or plays on, within a time bound;
// never a crash, a sanitizer report or a hang. The window is SDL's offscreen one, so no display
// is needed. A file that plays on is played again on the stand-in, where Esc can be pressed: it
// must present pictures and read its records up to the Esc, then end with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "fli/records.h"
#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/dos.h"
#include "machine/key_buffer.h"
#include "player/playlist.h"
#include "tests/support/process.h"
#include "tests/support/test_machine.h"

namespace {

const std::string tavrin = TAVRIN_BINARY;
constexpr double seconds_to_end_or_play_on = 4;

// On the stand-in: Esc is pressed at 3 s of machine time, and the run, a fraction of a second
// of wall time, must be over within 30 s. A frame is held its speed in ticks; reading and showing it takes a
// retrace or two more.
constexpr int64_t esc_at_ns = seconds(3);
constexpr double stand_in_wall_seconds = 30;
constexpr int64_t tick_ns = 14'215'900;  // 16,962 / 1,193,182 s
constexpr int64_t frame_slack_ns = milliseconds(100);

std::string hostile_directory() {
    const char* shared = std::getenv("TAVRIN_SHARED");
    return shared ? std::string(shared) + "/fixtures/hostile" : "";
}

std::vector<std::string> hostile_files() {
    std::vector<std::string> files;
    std::string directory = hostile_directory();
    if (directory.empty() || !std::filesystem::is_directory(directory)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() != ".md") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void expect_no_sanitizer_report(const std::string& file, const std::string& errors) {
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << file << ":\n" << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << file << ":\n" << errors;
}

// Plays the file with the program; true when it was still playing at the time bound. A program
// killed while playing loses what it had buffered, so its output is checked on the stand-in.
bool plays_on_in_the_program(const std::string& file) {
    Process player = start_process(tavrin, {file}, {"SDL_VIDEODRIVER=offscreen", "DISPLAY"});
    int status = wait_for_exit(player, seconds_to_end_or_play_on);
    bool played_on = status == -1;
    kill_process(player);
    std::string output = process_output(player);
    if (!played_on) {
        std::string name = escaped(file);
        std::regex own_words("Couldn't read all of " + name + "\n\n|Bad magic! Not a FLI frame\n|File " + name +
                             " appears to be damaged\n|" + name + " doesn't seem to be a FLI file, sorry\n");
        EXPECT_TRUE(status == 255 || status == 0) << file << " ended with status " << status;
        EXPECT_TRUE(std::regex_match(output, own_words)) << file << " printed: " << output;
        if (status == 0) {
            EXPECT_NE(output.find("doesn't seem to be a FLI file"), std::string::npos) << file;
        }
    }
    expect_no_sanitizer_report(file, process_errors(player));
    std::printf("%-45s %s\n", file_name(file).c_str(),
                played_on ? "plays on" : ("status " + std::to_string(status) + ": " + output.substr(0, output.find('\n'))).c_str());
    return played_on;
}

// What the stand-in's viewer saw, counted in the child that plays.
int pictures_presented = 0;
int64_t last_picture_ns = -1;
uint64_t reads_seen = 0;
int64_t last_read_ns = -1;

void counting_present(const uint8_t*, const uint8_t*, int64_t time_ns) {
    ++pictures_presented;
    last_picture_ns = time_ns;
}

// Once a refresh: notes when the file was last read.
void noting_pump_events() {
    uint64_t reads = dos_controls_call_count(0x3F);
    if (reads != reads_seen) {
        reads_seen = reads;
        last_read_ns = clock_now();
    }
    recording_front_end.pump_events();
}

const FrontEnd counting_front_end = {recording_front_end.open_window, recording_front_end.close_window,
                                     counting_present, noting_pump_events};

// In the child: the program with the file as its one argument, Esc scripted; the counts go to
// standard error.
int play_on_stand_in(std::string file) {
    test_boot_machine(ClockKind::simulated, &counting_front_end);
    program_reset();
    recording_front_end_press_key_at(esc_at_ns, key_code_escape);
    char program[] = "tavrin";
    char* argv[] = {program, file.data()};
    int status = player::main(2, argv);
    std::fflush(stdout);
    std::fprintf(stderr, "pictures %d last_picture_ns %lld last_read_ns %lld end_ns %lld\n", pictures_presented,
                 (long long)last_picture_ns, (long long)last_read_ns, (long long)clock_now());
    return status;
}

struct StandInRun {
    int status = -1;
    std::string output;
    int pictures = 0;
    long long last_picture_ns = -1, last_read_ns = -1, end_ns = -1;
};

StandInRun run_on_stand_in(const std::string& file) {
    Process child = start_child([&file] { return play_on_stand_in(file); });
    StandInRun run;
    run.status = wait_for_exit(child, stand_in_wall_seconds);
    kill_process(child);
    run.output = process_output(child);
    std::string errors = process_errors(child);
    size_t counts = errors.rfind("pictures ");
    if (counts != std::string::npos)
        std::sscanf(errors.c_str() + counts, "pictures %d last_picture_ns %lld last_read_ns %lld end_ns %lld",
                    &run.pictures, &run.last_picture_ns, &run.last_read_ns, &run.end_ns);
    expect_no_sanitizer_report(file, errors);
    return run;
}

int16_t speed_of(const std::string& file) {
    Bytes header(18, 0);
    FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream) {
        size_t got = std::fread(header.data(), 1, header.size(), stream);
        std::fclose(stream);
        if (got < header.size()) return 0;
    }
    return int16_t(header[16] | header[17] << 8);
}

long long in_ms(long long ns) { return ns / 1'000'000; }

// A file that plays on, on the stand-in with Esc at 3 s: pictures presented, records read until
// the Esc, then the end within one hold, status 0 and nothing printed.
StandInRun expect_plays_on_until_esc(const std::string& file) {
    StandInRun run = run_on_stand_in(file);
    std::string name = file_name(file);
    int64_t hold_ns = std::max<int64_t>(speed_of(file), 0) * tick_ns + frame_slack_ns;
    if (run.status == -1) {
        ADD_FAILURE() << name << ": still playing after " << stand_in_wall_seconds << " s of wall time, the Esc at "
                      << in_ms(esc_at_ns) << " ms of machine time not taken";
        return run;
    }
    EXPECT_EQ(run.status, 0) << name << " printed: " << run.output;
    EXPECT_EQ(run.output, "") << name;
    EXPECT_GE(run.pictures, 1) << name << ": presented no picture";
    EXPECT_GE(run.last_read_ns, esc_at_ns - hold_ns)
        << name << ": read its last frame record at " << in_ms(run.last_read_ns) << " ms, long before the Esc at "
        << in_ms(esc_at_ns) << " ms";
    EXPECT_GE(run.end_ns, esc_at_ns) << name << ": ended at " << in_ms(run.end_ns) << " ms, before the Esc";
    EXPECT_LE(run.end_ns, esc_at_ns + hold_ns)
        << name << ": ended at " << in_ms(run.end_ns) << " ms, not within a hold after the Esc at " << in_ms(esc_at_ns) << " ms";
    std::printf("%-45s on the stand-in: %d pictures, the last at %lld ms; ended at %lld ms\n", name.c_str(),
                run.pictures, in_ms(run.last_picture_ns), in_ms(run.end_ns));
    return run;
}

TEST(HostileFilesTest, EachEndsInTheProgramsOwnWordsOrPlaysOn) {
    std::vector<std::string> files = hostile_files();
    ASSERT_FALSE(files.empty()) << "no hostile collection at '" << hostile_directory()
                                << "': TAVRIN_SHARED must name the shared folder beside the repository";
    for (const std::string& file : files)
        if (plays_on_in_the_program(file)) expect_plays_on_until_esc(file);
}

// Files the format allows to be read, made with the writer and then bent: each plays on.
std::vector<Bytes> chunks_of(const Bytes& record) {
    std::vector<Bytes> chunks;
    for (size_t at = frame_header_bytes; at + chunk_header_bytes <= record.size();) {
        uint32_t size;
        std::memcpy(&size, record.data() + at, 4);
        chunks.emplace_back(record.begin() + long(at), record.begin() + long(at + size));
        at += size;
    }
    return chunks;
}

using Bend = Bytes (*)(std::vector<Bytes> chunks);

// Eight changing pictures, each held 5 ticks, every record bent.
std::string bent_animation(const std::string& name, Bend bend) {
    Bytes file = encode_fli(numbered_frames(8), 5);
    Bytes bent(file.begin(), file.begin() + 128);
    for (const Bytes& record : split_records(file)) append(bent, bend(chunks_of(record)));
    return write_temporary_file(name, bent);
}

Bytes unknown_chunks_first_and_a_count_past_the_last(std::vector<Bytes> chunks) {
    chunks.insert(chunks.begin(), {raw_chunk(4242, Bytes(31, 0xFF)), raw_chunk(14, Bytes(10, 0xFF))});
    Bytes record = raw_frame(chunks);
    record[6] = uint8_t(chunks.size() + 3);
    return record;
}

Bytes chunk_sizes_with_a_high_word(std::vector<Bytes> chunks) {
    const uint16_t high_words[] = {0x0001, 0x8000, 0xFFFF};
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunks[i][2] = uint8_t(high_words[i % 3]);
        chunks[i][3] = uint8_t(high_words[i % 3] >> 8);
    }
    return raw_frame(chunks);
}

Bytes last_chunk_running_past_the_record(std::vector<Bytes> chunks) {
    Bytes& last = chunks.back();
    auto size = uint16_t((last[0] | last[1] << 8) + 300);
    last[0] = uint8_t(size);
    last[1] = uint8_t(size >> 8);
    return raw_frame(chunks);
}

TEST(HostileFilesTest, BentButReadableFilesPlayOnPresentingPicturesUntilEsc) {
    struct Case {
        const char* name;
        Bend bend;
    };
    const Case cases[] = {
        {"unknown_chunks_first_and_a_count_past_the_last.fli", unknown_chunks_first_and_a_count_past_the_last},
        {"chunk_sizes_with_a_high_word.fli", chunk_sizes_with_a_high_word},
        {"last_chunk_running_past_the_record.fli", last_chunk_running_past_the_record},
    };
    for (const Case& c : cases) {
        std::string file = bent_animation(c.name, c.bend);
        EXPECT_TRUE(plays_on_in_the_program(file)) << c.name << " ended";
        StandInRun run = expect_plays_on_until_esc(file);
        if (run.status == -1) continue;
        // A new picture every 5 ticks, 71 ms: 42 in the 3 s before the Esc.
        EXPECT_GE(run.pictures, 30) << c.name << ": presented only " << run.pictures << " pictures";
        EXPECT_GE(run.last_picture_ns, esc_at_ns - 5 * tick_ns - frame_slack_ns)
            << c.name << ": presented its last picture at " << in_ms(run.last_picture_ns) << " ms";
    }
}

}  // namespace
