// Files that cannot seek (pipes and FIFOs) through the stand-in's DOS and through the player:
// kept as they are read, so they seek and play like files, within a limit; DOS's waits for them
// keep the display and keys alive.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "fli/records.h"
#include "front_ends/recording/recording_front_end.h"
#include "machine/dos.h"
#include "machine/dos_stream.h"
#include "machine/exit.h"
#include "machine/heap.h"
#include "machine/key_buffer.h"
#include "machine/memory.h"
#include "machine/vga.h"
#include "pc/dos_file.h"
#include "pc/far_pointer.h"
#include "player/playlist.h"
#include "player/screen.h"
#include "tests/support/test_machine.h"

namespace {

constexpr int64_t refresh_ns = 14'268'185;  // 1 / 70.086 s

Bytes pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// Gives up when the reader has taken nothing for five seconds: a test that fails must not hang.
bool write_all(int fd, const Bytes& bytes) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (size_t put = 0; put < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        pollfd room{fd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && poll(&room, 1, 5000) == 1) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return true;
}

// A pipe that the program opens by name (/dev/fd/N) as `tavrin <(...)` does. The bytes go in
// either at once (they must fit the pipe's buffer) or from a thread, a piece at a time, so
// that the program's reads wait for them.
class Pipe {
public:
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        if (writer.joinable()) writer.join();
        close(read_end);
        if (write_end >= 0) close(write_end);
    }
    std::string name() const { return "/dev/fd/" + std::to_string(read_end); }
    void fill_and_close(const Bytes& bytes) {
        write_all(write_end, bytes);
        close_writer();
    }
    // The first bytes at once (they must fit the pipe's buffer), the rest after a pause.
    void fill_now_and_later(const Bytes& now, const Bytes& later, int pause_ms) {
        write_all(write_end, now);
        writer = std::thread([this, later, pause_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            write_all(write_end, later);
            close_writer();
        });
    }
    // Pieces of piece_bytes, each after a pause.
    void write_from_thread(const Bytes& bytes, size_t piece_bytes = 10'000, int pause_ms = 2) {
        writer = std::thread([this, bytes, piece_bytes, pause_ms] {
            for (size_t at = 0; at < bytes.size(); at += piece_bytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                Bytes piece(bytes.begin() + long(at), bytes.begin() + long(std::min(at + piece_bytes, bytes.size())));
                if (!write_all(write_end, piece)) break;
            }
            close_writer();
        });
    }

private:
    void close_writer() {
        close(write_end);
        write_end = -1;
    }
    int read_end = -1, write_end = -1;
    std::thread writer;
};

class StreamTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        boot_test_machine();
        buffer = static_cast<uint8_t*>(heap_allocate(65'000));
    }
    uint16_t open_file(const std::string& path) { return file_open(machine_string(path), open_read_only); }
    int32_t read_file(uint16_t handle, int32_t count) {
        return file_transfer(handle, far_address(buffer), count, dos_read);
    }
    Bytes bytes_read(int32_t count) const { return Bytes(buffer, buffer + count); }
    std::string fifo() {
        std::string path = temporary_directory() + "/stream.fli";
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    uint8_t* buffer = nullptr;
};

// Each step runs on a regular file and on a pipe of the same bytes; every result must agree.
TEST_F(StreamTest, APipeReadsAndSeeksAsTheSameBytesInAFileDo) {
    Bytes content = pattern(200'000);
    struct Step {
        const char* what;
        bool seek;
        int32_t amount;  // the offset of a seek, the count of a read
        uint16_t whence;
    };
    const Step steps[] = {
        {"read the start", false, 1000, 0},
        {"seek back", true, 10, seek_from_start},
        {"read across what was read", false, 5000, 0},
        {"where it is", true, 0, seek_from_current},
        {"seek ahead of what was read", true, 150'000, seek_from_start},
        {"read there", false, 3000, 0},
        {"seek from the end", true, -1, seek_from_end},
        {"read the last byte and no more", false, 2, 0},
        {"seek past the end", true, 300'000, seek_from_start},
        {"read past the end", false, 10, 0},
        {"seek before the start", true, -300'001, seek_from_current},
        {"seek from here", true, -150'000, seek_from_current},
        {"read a whole piece", false, 49'152, 0},
    };
    std::string path = write_temporary_file("same.fli", content);
    Pipe pipe;
    pipe.write_from_thread(content);
    uint16_t file = open_file(path), stream = open_file(pipe.name());
    ASSERT_NE(file, 0);
    ASSERT_NE(stream, 0);
    for (const Step& step : steps) {
        if (step.seek) {
            int32_t expected = file_seek(file, step.amount, step.whence);
            EXPECT_EQ(file_seek(stream, step.amount, step.whence), expected) << step.what;
            continue;
        }
        int32_t expected = read_file(file, step.amount);
        Bytes expected_bytes = bytes_read(expected);
        EXPECT_EQ(read_file(stream, step.amount), expected) << step.what;
        EXPECT_EQ(bytes_read(expected), expected_bytes) << step.what;
    }
    file_close(stream);
    file_close(file);
    EXPECT_EQ(dos_open_file_count(), 0);
}

TEST_F(StreamTest, PastItsLimitAStreamFailsReadsAndSeeksAndSaysSoOnce) {
    dos_stream_limit_kept_bytes(4096);
    Pipe pipe;
    pipe.fill_and_close(pattern(10'000));
    uint16_t stream = open_file(pipe.name());
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_file(stream, 4000), 4000);
    EXPECT_EQ(read_file(stream, 200), 0);  // the read fails whole
    EXPECT_EQ(file_seek(stream, 0, seek_from_end), -1);
    EXPECT_EQ(file_seek(stream, 5000, seek_from_start), -1);
    EXPECT_EQ(file_seek(stream, 96, seek_from_start), 96);  // what is kept stays readable
    EXPECT_EQ(read_file(stream, 4000), 4000);
    Bytes kept = pattern(4096);
    EXPECT_EQ(bytes_read(4000), Bytes(kept.begin() + 96, kept.end()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrin: " + pipe.name() + " cannot seek and is longer than the 4096 bytes of it that are kept in memory\n");
}

TEST_F(StreamTest, AStreamThatEndsAtItsLimitIsWhole) {
    dos_stream_limit_kept_bytes(4096);
    Pipe pipe;
    pipe.fill_and_close(pattern(4096));
    uint16_t stream = open_file(pipe.name());
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_seek(stream, 0, seek_from_end), 4096);
    EXPECT_EQ(read_file(stream, 10), 0);
    EXPECT_EQ(file_seek(stream, 0, seek_from_start), 0);
    EXPECT_EQ(read_file(stream, 5000), 4096);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StreamTest, AfterBootTheLimitIsSixtyFourMebibytes) {
    constexpr size_t limit = size_t(64) << 20;
    Bytes content = pattern(limit + 1);
    for (size_t size : {limit, limit + 1}) {
        dos_stream_limit_kept_bytes(4096);
        SetUp();  // the boot lets go of the streams kept before and puts the limit back
        Pipe pipe;
        pipe.write_from_thread(Bytes(content.begin(), content.begin() + long(size)), 1 << 20, 0);
        uint16_t stream = open_file(pipe.name());
        testing::internal::CaptureStderr();
        EXPECT_EQ(file_seek(stream, 0, seek_from_end), size == limit ? int32_t(limit) : -1) << size;
        EXPECT_EQ(file_seek(stream, int32_t(limit) - 1, seek_from_start), int32_t(limit) - 1);
        EXPECT_EQ(read_file(stream, 1), 1);
        EXPECT_EQ(buffer[0], content[limit - 1]);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("longer than the 64 MiB") != std::string::npos, size > limit) << said;
        file_close(stream);
    }
}

// Another open, by the same name or another that reaches the same pipe, reads from the start; the
// opens keep positions of their own, and a close drops no byte. Past what was kept, reads go on
// in the pipe.
TEST_F(StreamTest, AStreamOpenedAgainByAnyNameReadsFromItsStartWithAPositionOfItsOwn) {
    Bytes content = pattern(150'000);
    Pipe pipe;
    pipe.write_from_thread(content);
    std::string other_name = "/proc/self/fd/" + pipe.name().substr(pipe.name().rfind('/') + 1);
    uint16_t first = open_file(pipe.name());
    ASSERT_EQ(read_file(first, 1000), 1000);
    uint16_t second = open_file(other_name);
    ASSERT_NE(second, 0);
    EXPECT_EQ(file_seek(second, 0, seek_from_current), 0);
    ASSERT_EQ(read_file(second, 600), 600);
    EXPECT_EQ(bytes_read(600), Bytes(content.begin(), content.begin() + 600));
    ASSERT_EQ(read_file(first, 500), 500);
    EXPECT_EQ(bytes_read(500), Bytes(content.begin() + 1000, content.begin() + 1500));
    file_close(first);
    file_close(second);
    uint16_t third = open_file(pipe.name());
    ASSERT_EQ(read_file(third, 60'000), 60'000);
    EXPECT_EQ(bytes_read(60'000), Bytes(content.begin(), content.begin() + 60'000));
    EXPECT_EQ(file_seek(third, 0, seek_from_end), 150'000);
    EXPECT_EQ(file_seek(third, 140'000, seek_from_start), 140'000);
    EXPECT_EQ(read_file(third, 20'000), 10'000);
    EXPECT_EQ(bytes_read(10'000), Bytes(content.begin() + 140'000, content.end()));
    file_close(third);
    EXPECT_EQ(dos_open_file_count(), 0);
}

// The limit holds for every kept stream together: the read that crosses it fails, and the one
// line on standard error names the stream it read, by the name it was opened by. What was kept
// of either stays readable.
TEST_F(StreamTest, TheLimitIsForAllStreamsTogetherAndTheReadThatCrossesItNamesItsStream) {
    dos_stream_limit_kept_bytes(5000);
    Pipe a, b;
    a.fill_and_close(pattern(3000));
    b.fill_and_close(pattern(3000));
    uint16_t first = open_file(a.name()), second = open_file(b.name());
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_seek(first, 0, seek_from_end), 3000);  // all of a: 2000 bytes left for b
    EXPECT_EQ(read_file(second, 2000), 2000);
    EXPECT_EQ(read_file(second, 1), 0);
    EXPECT_EQ(file_seek(second, 0, seek_from_end), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrin: " + b.name() + " cannot seek and is longer than the 5000 bytes of it that are kept in memory\n");
    EXPECT_EQ(file_seek(first, 0, seek_from_start), 0);
    EXPECT_EQ(read_file(first, 3000), 3000);
    EXPECT_EQ(bytes_read(3000), pattern(3000));
}

// With the real limit: one stream of 40 MiB is kept whole; the next crosses 64 MiB together. (Its
// bytes past the limit fit the pipe's buffer, so that its writer finishes.)
TEST_F(StreamTest, SixtyFourMebibytesAreForAllStreamsTogether) {
    constexpr size_t size = size_t(40) << 20;
    Bytes content = pattern(size);
    Pipe a, b;
    a.write_from_thread(content, 1 << 20, 0);
    b.write_from_thread(Bytes(content.begin(), content.begin() + (24 << 20) + 32'768), 1 << 20, 0);
    uint16_t first = open_file(a.name()), second = open_file(b.name());
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_seek(first, 0, seek_from_end), int32_t(size));
    EXPECT_EQ(file_seek(second, 0, seek_from_end), -1);
    EXPECT_EQ(file_seek(second, (24 << 20) - 1, seek_from_start), (24 << 20) - 1);
    EXPECT_EQ(read_file(second, 1), 1);
    EXPECT_EQ(buffer[0], content[(24 << 20) - 1]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrin: " + b.name() + " cannot seek and is longer than the 64 MiB of it that are kept in memory\n");
    file_close(first);
    file_close(second);
}

// Opened again after its writer has finished, a FIFO is the bytes it delivered, at once: no wait
// for a writer that will not come.
TEST_F(StreamTest, AFifoWhoseWriterHasFinishedIsTheBytesItDeliveredWhenOpenedAgain) {
    std::string path = fifo();
    Bytes content = pattern(30'000);
    std::thread writer([&] {
        int fd = ::open(path.c_str(), O_WRONLY);
        write_all(fd, content);
        close(fd);
    });
    uint16_t stream = open_file(path);
    EXPECT_EQ(read_file(stream, 40'000), 30'000);
    writer.join();
    file_close(stream);
    int64_t before = clock_now();
    alarm(10);  // a wait for another writer fails the test, not hang it
    stream = open_file(path);
    ASSERT_NE(stream, 0);
    EXPECT_EQ(read_file(stream, 40'000), 30'000);
    alarm(0);
    EXPECT_EQ(bytes_read(30'000), content);
    EXPECT_EQ(clock_now(), before);  // not a refresh of waiting
    file_close(stream);
}

// The open does not wait for a writer; the read waits a refresh at a time, the display
// refreshing and keys arriving, until the writer comes a while later.
TEST_F(StreamTest, AFifoWaitsForALateWriterWhileKeysGoOn) {
    std::string path = fifo();
    Bytes content = pattern(30'000);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int fd = ::open(path.c_str(), O_WRONLY);
        write_all(fd, content);
        close(fd);
    });
    auto started = std::chrono::steady_clock::now();
    uint16_t stream = open_file(path);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    if (stream == 0) {
        writer.join();
        FAIL() << "the FIFO did not open";
    }
    recording_front_end_press_key_at(milliseconds(50), 0x1E61);  // 'a'
    EXPECT_EQ(read_file(stream, 30'000), 30'000);
    writer.join();
    EXPECT_EQ(bytes_read(30'000), content);
    EXPECT_EQ(key_buffer_waiting(), 1);  // taken in while DOS waited, left for the program
    EXPECT_GE(clock_now(), 10 * refresh_ns);  // the machine's time went on while it waited
    EXPECT_EQ(read_file(stream, 10), 0);           // the writer has gone: the end
}

// Esc while DOS waits on a FIFO that nobody writes: the program ends at once, as Ctrl+Break
// ends it, with the display back in text mode, status 0 and nothing printed.
TEST_F(StreamTest, EscWhileDosWaitsOnAFifoWithNoWriterEndsTheProgram) {
    std::string path = fifo();
    EXPECT_EXIT(
        {
            watch_output_in_child();
            exit_set_hook([](int status) {
                std::fprintf(stderr, "status %d mode %d window %d at %lld ms", status, vga_mode(),
                             int(recording_front_end_window_open()),
                             static_cast<long long>(clock_now() / 1'000'000));
            });
            alarm(5);  // a wait that Esc does not end fails the test, not hang it
            ASSERT_EQ(open_screen(), 1);
            recording_front_end_press_key_at(milliseconds(200), key_code_escape);
            uint16_t stream = open_file(path);
            read_file(stream, 128);
        },
        testing::ExitedWithCode(0), "^status 0 mode 3 window 0 at 2[0-3][0-9] ms$");
}

// The player on streams, through its own main.
class StreamPlayerTest : public StreamTest {
protected:
    static int play(const std::vector<std::string>& names) {
        std::vector<char*> argv{const_cast<char*>("tavrin")};
        for (const std::string& name : names) argv.push_back(const_cast<char*>(name.c_str()));
        return player::main(int(argv.size()), argv.data());
    }
    int run(const std::vector<std::string>& names) {
        testing::internal::CaptureStdout();
        int status = play(names);
        std::fflush(stdout);
        output = testing::internal::GetCapturedStdout();
        return status;
    }
    // The frames shown, each change once: -1 for a picture that is none of them.
    static std::vector<int> frames_shown(const std::vector<WriterFrame>& frames) {
        std::vector<int> seen;
        for (const RecordedFrame& shown : recording_front_end_frames()) {
            int frame = frame_index_of(shown.pixels, frames);
            if (seen.empty() || seen.back() != frame) seen.push_back(frame);
        }
        return seen;
    }
    static std::vector<int> repeated(const std::vector<int>& pass, int times) {
        std::vector<int> all;
        for (int i = 0; i < times; ++i) all.insert(all.end(), pass.begin(), pass.end());
        return all;
    }
    std::string output;
};

// A pipe as standard input, for the length of a test: what `cat a.fli | tavrin /dev/stdin` gives.
class PipeOnStandardInput {
public:
    explicit PipeOnStandardInput(const Bytes& bytes) {
        saved = dup(0);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        dup2(ends[0], 0);
        close(ends[0]);
        writer = std::thread([bytes, write_end = ends[1]] {
            write_all(write_end, bytes);
            close(write_end);
        });
    }
    ~PipeOnStandardInput() {
        writer.join();
        dup2(saved, 0);
        close(saved);
    }

private:
    int saved = -1;
    std::thread writer;
};

TEST_F(StreamPlayerTest, AnAnimationThroughAPipeLoopsWithoutASeamUntilEsc) {
    std::vector<WriterFrame> frames = numbered_frames(4);
    Bytes file = encode_fli(frames, 2);
    Pipe pipe;
    pipe.write_from_thread(file);
    recording_front_end_press_key_at(seconds(2), key_code_escape);
    EXPECT_EQ(run({pipe.name()}), 0);
    EXPECT_EQ(output, "");
    const std::vector<RecordedFrame>& shown = recording_front_end_frames();
    ASSERT_GT(shown.size(), 20u);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(frame_index_of(shown[i].pixels, frames), int(i % 4)) << i;
}

TEST_F(StreamPlayerTest, AStreamLongerThanTheLimitEndsInCouldntReadAll) {
    Bytes file = encode_fli(numbered_frames(4), 2);
    ASSERT_LT(file.size(), 60'000u);  // the whole file waits in the pipe's buffer
    Pipe pipe;
    pipe.fill_and_close(file);
    std::string name = pipe.name();
    std::string limit = std::to_string(file.size() - 1);
    EXPECT_EXIT(
        {
            watch_output_in_child();
            alarm(5);
            dos_stream_limit_kept_bytes(int64_t(file.size()) - 1);
            play({name});
        },
        testing::ExitedWithCode(255),
        "^tavrin: " + name + " cannot seek and is longer than the " + limit +
            " bytes of it that are kept in memory\nCouldn't read all of " + name + "\n\n$");
}

}  // namespace

namespace {

// Frames 0 to 2 are the streamed file's, 3 to 5 the regular file's: three passes show each in
// turn three times, the stream read again from its start on each pass.
TEST_F(StreamPlayerTest, APipeAndAProcessSubstitutionInAListOfTwoPlayOnEveryPass) {
    std::vector<WriterFrame> frames = numbered_frames(6);
    Bytes streamed = encode_fli({frames.begin(), frames.begin() + 3}, 5);
    std::string regular = write_temporary_file("b.fli", encode_fli({frames.begin() + 3, frames.end()}, 5));
    for (bool standard_input : {true, false}) {
        SetUp();
        std::unique_ptr<PipeOnStandardInput> input;
        Pipe pipe;
        std::string name = "/dev/stdin";
        if (standard_input) {
            input = std::make_unique<PipeOnStandardInput>(streamed);
        } else {
            pipe.write_from_thread(streamed);
            name = pipe.name();
        }
        // Each pass takes 6 frames of 5 ticks: 0.43 s. Esc in the fourth.
        recording_front_end_press_key_at(milliseconds(1350), key_code_escape);
        EXPECT_EQ(run({name, regular}), 0) << name;
        EXPECT_EQ(output, "") << name;
        std::vector<int> seen = frames_shown(frames);
        ASSERT_GE(seen.size(), 18u) << name;
        seen.resize(18);
        EXPECT_EQ(seen, repeated({0, 1, 2, 3, 4, 5}, 3)) << name;
    }
}

// Space while the pipe still has bytes to give (it has frames 1 to 3 at first, the rest half a
// second later): the file starts again from its kept bytes, then goes on reading the pipe to its
// end, and loops whole. The frame whose record came late may be overtaken by the next one, as
// after any slow read.
TEST_F(StreamPlayerTest, SpaceOnASinglePipedFilePlaysTheKeptBytesAgainAndGoesOnReadingThePipe) {
    std::vector<WriterFrame> frames = numbered_frames(8);
    Bytes file = encode_fli(frames, 5);
    std::vector<Bytes> records = split_records(file);
    size_t first_part = size_t(fli_header_bytes) + records[0].size() + records[1].size() + records[2].size();
    Pipe pipe;
    pipe.fill_now_and_later(Bytes(file.begin(), file.begin() + long(first_part)),
                            Bytes(file.begin() + long(first_part), file.end()), 500);
    recording_front_end_press_key_at(milliseconds(100), key_code_space);  // while frames 1 to 3 show
    recording_front_end_press_key_at(milliseconds(2500), key_code_escape);
    EXPECT_EQ(run({pipe.name()}), 0);
    EXPECT_EQ(output, "");
    std::vector<int> seen = frames_shown(frames);
    std::erase(seen, -1);  // the black screen before frame 1
    auto restart = std::find(seen.begin() + 1, seen.end(), 0);
    ASSERT_LT(restart - seen.begin(), 4) << "space was not taken before the pipe's end";
    auto end_of_pipe = std::find(restart, seen.end(), 7);
    ASSERT_NE(end_of_pipe, seen.end()) << "the pipe was not read on to its end";
    EXPECT_EQ(std::vector<int>(restart, restart + 3), (std::vector<int>{0, 1, 2})) << "the kept bytes";
    EXPECT_TRUE(std::is_sorted(restart, end_of_pipe + 1));
    ASSERT_GE(seen.end() - end_of_pipe, 9);
    EXPECT_EQ(std::vector<int>(end_of_pipe + 1, end_of_pipe + 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}))
        << "the next loop";
}

// A FIFO in a list of two: its writer has gone by the second pass, which plays what it delivered.
TEST_F(StreamPlayerTest, AFifoInAListOfTwoPlaysOnBothPasses) {
    std::vector<WriterFrame> frames = numbered_frames(6);
    Bytes streamed = encode_fli({frames.begin(), frames.begin() + 3}, 5);
    std::string regular = write_temporary_file("b.fli", encode_fli({frames.begin() + 3, frames.end()}, 5));
    std::string path = fifo();
    std::thread writer([&] {
        int fd = ::open(path.c_str(), O_WRONLY);
        write_all(fd, streamed);
        close(fd);
    });
    recording_front_end_press_key_at(milliseconds(900), key_code_escape);
    alarm(10);  // a second pass that waits for a writer fails the test, not hang it
    EXPECT_EQ(run({path, regular}), 0);
    alarm(0);
    writer.join();
    EXPECT_EQ(output, "");
    std::vector<int> seen = frames_shown(frames);
    ASSERT_GE(seen.size(), 12u);
    seen.resize(12);
    EXPECT_EQ(seen, repeated({0, 1, 2, 3, 4, 5}, 2));
}

// The bound holds for both streams of a list together: the second file crosses it on the first
// pass and ends the program as a file that cannot be read whole does, its own name in both lines.
TEST_F(StreamPlayerTest, TwoStreamsLongerTogetherThanTheLimitEndInCouldntReadAllOfTheSecond) {
    std::vector<WriterFrame> frames = numbered_frames(6);
    Bytes first_file = encode_fli({frames.begin(), frames.begin() + 3}, 2);
    Bytes second_file = encode_fli({frames.begin() + 3, frames.end()}, 2);
    ASSERT_LT(first_file.size() + second_file.size(), 60'000u);  // both wait whole in their pipes
    Pipe first, second;
    first.fill_and_close(first_file);
    second.fill_and_close(second_file);
    std::string first_name = first.name(), second_name = second.name();
    int64_t limit = int64_t(first_file.size() + second_file.size() / 2);
    EXPECT_EXIT(
        {
            watch_output_in_child();
            alarm(5);
            dos_stream_limit_kept_bytes(limit);
            play({first_name, second_name});
        },
        testing::ExitedWithCode(255),
        "^tavrin: " + second_name + " cannot seek and is longer than the " + std::to_string(limit) +
            " bytes of it that are kept in memory\nCouldn't read all of " + second_name + "\n\n$");
}

}  // namespace
