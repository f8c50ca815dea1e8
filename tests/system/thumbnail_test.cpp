// build/tavrin-thumbnailer, its pictures read back by Python's imaging library and by ffmpeg: the
// frame the rule takes, pixel for pixel as the area scaler draws it at 4:3; files that start
// black, with a title, fading in, or one colour throughout; files fed through a FIFO that stays
// open, or cut just past the last frame looked at, which the thumbnailer must not need; bad
// input and bad arguments, which leave nothing behind; and signals, ignored ones staying ignored.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "front_ends/common/area_scaler.h"
#include "tests/support/colour_levels.h"
#include "tests/support/frame_readers.h"
#include "tests/support/process.h"
#include "tests/support/scaled_picture.h"
#include "tests/support/test_machine.h"
#include "tools/content.h"

namespace {

namespace fs = std::filesystem;

const std::string thumbnailer = TAVRIN_THUMBNAILER_BINARY;
constexpr double seconds_to_finish = 30;
constexpr int default_width = 256, default_height = 192;
const std::string usage_line = "usage: tavrin-thumbnailer [-s SIZE] IN.fli OUT.png\n";

using Rgb = std::vector<uint8_t>;  // 24-bit pixels, rows top to bottom

struct ThumbnailRun {
    int status;
    std::string output, errors;
};

ThumbnailRun run_process(Process process) {
    int status = wait_for_exit(process, seconds_to_finish);
    kill_process(process);
    return {status, process_output(process), process_errors(process)};
}

ThumbnailRun thumbnail(const std::vector<std::string>& arguments) { return run_process(start_process(thumbnailer, arguments)); }

Bytes file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder of the test's own.
std::string new_folder(const std::string& name) {
    std::string folder = temporary_directory() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The width and height a PNG's header gives.
std::pair<int, int> png_size(const std::string& path) {
    Bytes png = file_bytes(path);
    if (png.size() < 24) return {0, 0};
    auto u32 = [&](size_t at) { return int(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]); };
    return {u32(16), u32(20)};
}

// The picture as a screen at 4:3 shows it, drawn by the area scaler at width x height.
Rgb scaled(const WriterFrame& frame, int width, int height) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = uint32_t(widened(frame.palette[size_t(3 * i)]) << 16 | widened(frame.palette[size_t(3 * i + 1)]) << 8 |
                              widened(frame.palette[size_t(3 * i + 2)]));
    AreaScaler scaler;
    area_scaler_build(scaler, width, height);
    std::vector<uint32_t> drawn(size_t(width) * size_t(height));
    area_scaler_draw(scaler, frame.pixels.data(), palette, drawn.data(), size_t(width));
    Rgb rgb;
    for (uint32_t colour : drawn)
        for (int shift = 16; shift >= 0; shift -= 8) rgb.push_back(uint8_t(colour >> shift));
    return rgb;
}

// The thumbnail at OUT as Python's imaging library reads it, after a check of its size.
Rgb read_back(const std::string& path, int width, int height) {
    EXPECT_EQ(png_size(path), std::make_pair(width, height)) << path;
    std::vector<RgbFrame> frames = imaging_library_frames(path, width, height);
    return frames.size() == 1 ? frames[0] : Rgb{};
}

// Which of the frames (from 1) the picture shows, or 0.
int frame_shown(const Rgb& picture, const std::vector<WriterFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (scaled(frames[i], default_width, default_height) == picture) return int(i) + 1;
    return 0;
}

// Frame 1 of every realistic animation shows a picture: the thumbnail is it, exactly as the
// area scaler draws it, read by two readers that share no code with ours; and, apart from our
// scaler, each output pixel inside one source pixel has its colour and the others lie between
// those they cover.
TEST(ThumbnailTest, ThePictureIsTheFrameAsTheAreaScalerDrawsItAtFourToThree) {
    for (const std::string& name : content_names()) {
        ContentAnimation animation = content_animation(name, 4);
        std::string input = write_temporary_file(name + ".fli", content_fli(animation));
        std::string output = temporary_directory() + "/" + name + ".png";
        ThumbnailRun run = thumbnail({input, output});
        ASSERT_EQ(run.status, 0) << name << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << name;
        EXPECT_EQ(run.output, "") << name;
        Rgb wanted = scaled(animation.frames[0], default_width, default_height);
        EXPECT_TRUE(read_back(output, default_width, default_height) == wanted) << name;
        std::vector<RgbFrame> decoded = ffmpeg_frames(output, default_width, default_height);
        ASSERT_EQ(decoded.size(), 1u) << name;
        EXPECT_TRUE(decoded[0] == wanted) << name << " as ffmpeg reads it";
        for (int channel = 0; channel < 3; ++channel) {
            ChannelImage image{default_width, default_height, {}};
            for (size_t p = size_t(channel); p < decoded[0].size(); p += 3) image.values.push_back(decoded[0][p]);
            std::vector<uint8_t> source;
            for (uint8_t index : animation.frames[0].pixels)
                source.push_back(widened(animation.frames[0].palette[size_t(3 * index + channel)]));
            EXPECT_EQ(unfaithful_pixels(image, source), "") << name << " channel " << channel;
        }
    }
}

// -s gives the longer side; the shorter is three quarters of it, to the nearest pixel.
TEST(ThumbnailTest, SizeIsTheLongerSideAtFourToThree) {
    ContentAnimation animation = content_animation("photo_pan", 2);
    std::string input = write_temporary_file("in.fli", content_fli(animation));
    struct Size {
        std::string given;
        int width, height;
    };
    for (const Size& size : {Size{"128", 128, 96}, Size{"100", 100, 75}, Size{"333", 333, 250}, Size{"640", 640, 480},
                             Size{"1000", 1000, 750}, Size{"2", 2, 2}, Size{"1", 1, 1}}) {
        std::string output = temporary_directory() + "/" + size.given + ".png";
        ThumbnailRun run = thumbnail({"-s", size.given, input, output});
        ASSERT_EQ(run.status, 0) << size.given << ": " << run.errors;
        EXPECT_TRUE(read_back(output, size.width, size.height) == scaled(animation.frames[0], size.width, size.height))
            << "-s " << size.given;
    }
}

WriterFrame plain(uint8_t red, uint8_t green, uint8_t blue) {
    WriterFrame frame{Bytes(picture_bytes, 0), Bytes(dac_bytes, 0)};
    frame.palette[0] = red;
    frame.palette[1] = green;
    frame.palette[2] = blue;
    return frame;
}

WriterFrame black() { return plain(0, 0, 0); }

// Two words in white on a blue ground: about 6 % of the screen.
WriterFrame title() {
    WriterFrame frame = plain(0, 0, 40);
    frame.palette[3] = frame.palette[4] = frame.palette[5] = 63;
    for (int letter = 0; letter < 9; ++letter)
        for (int y = 80; y < 120; ++y)
            for (int x = 40 + 28 * letter; x < 40 + 28 * letter + 20; ++x)
                if (y < 86 || y >= 114 || x < 40 + 28 * letter + 6 || (y >= 97 && y < 103))
                    frame.pixels[size_t(y * screen_width + x)] = 1;
    return frame;
}

// Black dithered with a grey 12 levels of 255 from it: one colour to the eye.
WriterFrame dithered_black() {
    WriterFrame frame = black();
    frame.palette[3] = frame.palette[4] = frame.palette[5] = 3;
    for (int i = 0; i < picture_bytes; ++i) frame.pixels[size_t(i)] = uint8_t((i + i / screen_width) % 2);
    return frame;
}

WriterFrame photo(int index) { return content_animation("photo_pan", 3).frames[size_t(index)]; }

// The photograph's pixels with every DAC value divided: 16 leaves it within 16 levels of black.
WriterFrame photo_dimmed(int divisor) {
    WriterFrame frame = photo(0);
    for (uint8_t& value : frame.palette) value = uint8_t(value / divisor);
    return frame;
}

std::vector<WriterFrame> repeated(const WriterFrame& frame, int count) { return std::vector<WriterFrame>(size_t(count), frame); }

std::vector<WriterFrame> joined(std::vector<WriterFrame> first, const std::vector<WriterFrame>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct ChoiceCase {
    std::string name;
    std::vector<WriterFrame> frames;
    int taken;         // from 1
    int records_read;  // the frame records the thumbnailer needs
};

std::vector<ChoiceCase> choice_cases() {
    return {
        {"starts_black", {black(), black(), photo(0), photo(1)}, 3, 3},
        {"starts_with_a_title", {title(), title(), title(), photo(0), photo(1)}, 4, 4},
        {"one_colour_throughout", repeated(plain(10, 40, 20), 6), 1, 6},
        {"dithered_black_first", {dithered_black(), photo(0)}, 2, 2},
        {"fades_in_by_the_palette", {photo_dimmed(64), photo_dimmed(16), photo_dimmed(2), photo(0)}, 3, 3},
        {"a_picture_at_frame_64", joined(repeated(black(), 63), {photo(0), photo(1)}), 64, 64},
        {"a_picture_after_frame_64", joined(repeated(black(), 64), {photo(0), photo(1)}), 1, 64},
        {"one_black_frame", {black()}, 1, 1},
        {"one_picture", {photo(1)}, 1, 1},
    };
}

// The frame the rule takes, from the whole file and from the file cut just past the last record
// the rule needs (the file header and that many frame records).
TEST(ThumbnailTest, TheFirstOfSixtyFourFramesThatIsNotNearlyOneColourElseFrameOne) {
    for (const ChoiceCase& c : choice_cases()) {
        Bytes file = encode_fli(c.frames, 3);
        std::vector<Bytes> records = split_records(file);
        Bytes cut(file.begin(), file.begin() + 128);
        for (int i = 0; i < c.records_read; ++i) append(cut, records[size_t(i)]);
        for (const auto& [kind, bytes] : {std::pair{"whole", file}, std::pair{"cut", cut}}) {
            std::string folder = new_folder(c.name + "_" + kind);
            std::string input = folder + "/in.fli", output = folder + "/out.png";
            ASSERT_TRUE(write_file(input, bytes));
            ThumbnailRun run = thumbnail({input, output});
            ASSERT_EQ(run.status, 0) << c.name << " " << kind << ": " << run.errors;
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"in.fli", "out.png"}));
            EXPECT_EQ(frame_shown(read_back(output, default_width, default_height), c.frames), c.taken)
                << c.name << " " << kind;
        }
    }
}

// A speed of 0 or below holds no frame: the program decodes the next one at once, within the same
// retrace where it can, and a frame replaced so is never shown, the last one too. The frame taken
// is one a refresh showed.
TEST(ThumbnailTest, AFileThatHoldsNoFrameGetsAFrameItShows) {
    struct Case {
        std::string name;
        std::vector<WriterFrame> frames;
        int taken;
    };
    for (const Case& c : {Case{"black_then_black", {black(), black()}, 1}, Case{"black_then_a_picture", {black(), photo(0)}, 2}}) {
        for (int16_t speed : {0, -5}) {
            std::string what = c.name + " at speed " + std::to_string(speed);
            std::string folder = new_folder(c.name + std::to_string(speed));
            std::string input = folder + "/in.fli", output = folder + "/out.png";
            ASSERT_TRUE(write_file(input, encode_fli(c.frames, speed)));
            ThumbnailRun run = thumbnail({input, output});
            ASSERT_EQ(run.status, 0) << what << ": " << run.errors;
            EXPECT_EQ(frame_shown(read_back(output, default_width, default_height), c.frames), c.taken) << what;
        }
    }
}

// Opens the FIFO for writing once the thumbnailer has opened it for reading; -1 after seconds.
int open_fifo_for_writing(const std::string& path, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 || std::chrono::steady_clock::now() > deadline) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// False, rather than the test ended by SIGPIPE, where the reader has gone.
bool write_all(int fd, const Bytes& bytes) {
    auto previous = signal(SIGPIPE, SIG_IGN);
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    signal(SIGPIPE, previous);
    return written;
}

// A FIFO whose writer has given the file header and frame records up to the frame taken, and
// keeps it open: the thumbnailer ends without waiting for more of a 1,200-frame file.
TEST(ThumbnailTest, NothingPastTheFrameTakenIsWaitedFor) {
    std::vector<WriterFrame> frames = joined({black(), black()}, content_animation("starfield").frames);
    Bytes file = encode_fli(frames, 3);
    std::vector<Bytes> records = split_records(file);
    Bytes needed(file.begin(), file.begin() + 128);
    for (int i = 0; i < 3; ++i) append(needed, records[size_t(i)]);
    std::string folder = new_folder("fifo");
    std::string input = folder + "/in.fli", output = folder + "/out.png";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    Process process = start_process(thumbnailer, {input, output});
    int fd = open_fifo_for_writing(input, seconds_to_finish);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(write_all(fd, needed));
    ThumbnailRun run = run_process(process);
    close(fd);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(frame_shown(read_back(output, default_width, default_height), frames), 3);
}

// A FIFO whose writer pauses inside the last frame's record: the refreshes while the program waits
// for the rest still show frame 2, and frame 3 is looked at only once its record is whole.
TEST(ThumbnailTest, AFrameIsLookedAtOnlyOnceItsRecordIsWhole) {
    std::vector<WriterFrame> frames = {black(), black(), photo(0)};
    Bytes file = encode_fli(frames, 3);
    std::vector<Bytes> records = split_records(file);
    Bytes needed(file.begin(), file.begin() + 128);
    for (int i = 0; i < 3; ++i) append(needed, records[size_t(i)]);
    size_t inside_frame_3 = 128 + records[0].size() + records[1].size() + 100;
    std::string folder = new_folder("fifo_pause");
    std::string input = folder + "/in.fli", output = folder + "/out.png";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    Process process = start_process(thumbnailer, {input, output});
    int fd = open_fifo_for_writing(input, seconds_to_finish);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(write_all(fd, Bytes(needed.begin(), needed.begin() + long(inside_frame_3))));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write_all(fd, Bytes(needed.begin() + long(inside_frame_3), needed.end()));  // false where it ended early
    ThumbnailRun run = run_process(process);
    close(fd);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(frame_shown(read_back(output, default_width, default_height), frames), 3);
}

struct BadInput {
    std::string name;
    Bytes bytes;  // none: no such file
    int status;
    std::string message;  // the player's; NAME stands for the input's path
};

// The player's own message after the thumbnailer's name, in one line on standard error; the
// player's status (1 for a file it cannot play, 255 on its fatal path); nothing written, and a
// file already under OUT's name left as it was.
void expect_nothing_written(const std::string& folder, const std::string& input, const ThumbnailRun& run, int status,
                            const std::string& message, const std::string& what) {
    EXPECT_EQ(run.status, status) << what;
    std::string line = message;
    for (size_t at; (at = line.find("NAME")) != std::string::npos;) line.replace(at, 4, input);
    if (!message.empty()) {
        EXPECT_EQ(run.errors, "tavrin-thumbnailer: no thumbnail of " + input + ": " + line + "\n") << what;
    }
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << what << ": " << run.errors;
    EXPECT_EQ(run.output, "") << what;
    EXPECT_EQ(file_bytes(folder + "/out.png"), (Bytes{'o', 'l', 'd'})) << what;
}

TEST(ThumbnailTest, ABadInputGetsOneLineAndTheStatusAndNothingIsWritten) {
    Bytes good = encode_fli({black(), black(), photo(0), photo(1)}, 3);
    std::vector<Bytes> records = split_records(good);
    size_t frame_2 = 128 + records[0].size(), frame_3 = frame_2 + records[1].size();
    Bytes too_large = good, bad_magic = good, too_small = good, flc = good;
    too_large[128 + 2] = 0x01;  // frame 1's size 65,536 and more: larger than the frame buffer
    bad_magic[frame_3 + 4] ^= 0xFF;
    too_small[frame_2] = 8;
    too_small[frame_2 + 1] = too_small[frame_2 + 2] = too_small[frame_2 + 3] = 0;
    flc[4] = 0x12;
    // The last frame the rule looks at, its record only a header: bent, the program ends on its
    // fatal path before that frame is ever decoded, and frame 1 must not be taken for it.
    Bytes two_black = encode_fli({black(), black()}, 3);
    size_t last = 128 + split_records(two_black)[0].size();
    Bytes last_bad_magic = two_black, last_too_small = two_black;
    last_bad_magic[last + 4] ^= 0xFF;
    last_too_small[last] = 8;
    std::vector<BadInput> cases = {
        {"missing.fli", {}, 1, "Couldn't find NAME"},
        {"text.fli", Bytes(300, 'x'), 1, "NAME doesn't seem to be a FLI file, sorry"},
        {"flc.fli", flc, 1, "NAME doesn't seem to be a FLI file, sorry"},
        {"empty.fli", Bytes{}, 255, "Couldn't read all of NAME"},
        {"cut_in_the_header.fli", Bytes(good.begin(), good.begin() + 100), 255, "Couldn't read all of NAME"},
        {"cut_in_frame_1.fli", Bytes(good.begin(), good.begin() + 128 + 40), 255, "Couldn't read all of NAME"},
        {"cut_in_frame_3.fli", Bytes(good.begin(), good.begin() + long(frame_3 + 100)), 255, "Couldn't read all of NAME"},
        {"frame_1_too_large.fli", too_large, 255, "File NAME appears to be damaged"},
        {"frame_2_smaller_than_its_header.fli", too_small, 255, "File NAME appears to be damaged"},
        {"frame_3_bad_magic.fli", bad_magic, 255, "Bad magic! Not a FLI frame"},
        {"last_frame_bad_magic.fli", last_bad_magic, 255, "Bad magic! Not a FLI frame"},
        {"last_frame_smaller_than_its_header.fli", last_too_small, 255, "File NAME appears to be damaged"},
    };
    for (const BadInput& bad : cases) {
        std::string folder = new_folder(bad.name);
        std::string input = folder + "/" + bad.name;
        if (bad.name != "missing.fli") {
            ASSERT_TRUE(write_file(input, bad.bytes));
        }
        ASSERT_TRUE(write_file(folder + "/out.png", Bytes{'o', 'l', 'd'}));
        ThumbnailRun run = thumbnail({input, folder + "/out.png"});
        expect_nothing_written(folder, input, run, bad.status, bad.message, bad.name);
        std::vector<std::string> wanted{"out.png"};
        if (bad.name != "missing.fli") wanted.push_back(bad.name);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(folder_names(folder), wanted) << bad.name;
    }
    std::string folder = new_folder("a_folder");
    fs::create_directories(folder + "/in.fli");
    ASSERT_TRUE(write_file(folder + "/out.png", Bytes{'o', 'l', 'd'}));
    expect_nothing_written(folder, folder + "/in.fli", thumbnail({folder + "/in.fli", folder + "/out.png"}), 1,
                           "Couldn't find NAME", "a folder");
}

std::vector<std::string> hostile_files() {
    std::vector<std::string> files;
    const char* shared = std::getenv("TAVRIN_SHARED");
    std::string directory = shared ? std::string(shared) + "/fixtures/hostile" : "";
    if (directory.empty() || !fs::is_directory(directory)) return files;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() != ".md") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ThumbnailTest, EveryHostileFileGetsOneLineAndNothingIsWritten) {
    std::vector<std::string> files = hostile_files();
    ASSERT_FALSE(files.empty()) << "no hostile collection: TAVRIN_SHARED must name the shared folder";
    for (const std::string& file : files) {
        std::string folder = new_folder("hostile");
        ASSERT_TRUE(write_file(folder + "/out.png", Bytes{'o', 'l', 'd'}));
        ThumbnailRun run = thumbnail({file, folder + "/out.png"});
        EXPECT_TRUE(run.status == 1 || run.status == 255) << file << " ended with status " << run.status;
        expect_nothing_written(folder, file, run, run.status, "", file);
        EXPECT_EQ(run.errors.rfind("tavrin-thumbnailer: no thumbnail of " + file + ": ", 0), 0u) << run.errors;
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"out.png"}) << file;
    }
}

TEST(ThumbnailTest, BadArgumentsGetTheUsageLineAndStatusTwo) {
    std::string folder = new_folder("arguments");
    std::string input = folder + "/in.fli", output = folder + "/out.png";
    ASSERT_TRUE(write_file(input, encode_fli({photo(0)}, 3)));
    std::vector<std::vector<std::string>> cases = {
        {},
        {input},
        {input, output, "extra.png"},
        {"-s"},
        {"-s", "0", input, output},
        {"-s", "4097", input, output},
        {"-s", "12x", input, output},
        {"-s", "-1", input, output},
        {"--size", "128", input, output},
        {"-x", input, output},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string shown;
        for (const std::string& a : arguments) shown += a + " ";
        ThumbnailRun run = thumbnail(arguments);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.errors.rfind("tavrin-thumbnailer: ", 0), 0u) << shown << run.errors;
        EXPECT_TRUE(run.errors.ends_with("\n" + usage_line)) << shown << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << shown << run.errors;
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"in.fli"}) << shown;
    }
}

// OUT in a folder that does not exist, or a folder under OUT's name: status 2, one line, and no
// part file left.
TEST(ThumbnailTest, AnOutThatCannotBeWrittenIsStatusTwoAndLeavesNoPartFile) {
    std::string folder = new_folder("cannot_write");
    std::string input = folder + "/in.fli";
    ASSERT_TRUE(write_file(input, encode_fli({photo(0)}, 3)));
    fs::create_directories(folder + "/a_folder.png/inside");
    struct Case {
        std::string output, reason;
    };
    for (const Case& c : {Case{folder + "/no_such_folder/out.png", "No such file or directory"},
                          Case{folder + "/a_folder.png", "Is a directory"}}) {
        ThumbnailRun run = thumbnail({input, c.output});
        EXPECT_EQ(run.status, 2) << c.output;
        EXPECT_EQ(run.errors, "tavrin-thumbnailer: cannot write " + c.output + ": " + c.reason + "\n");
        EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"a_folder.png", "in.fli"}));
        EXPECT_EQ(folder_names(folder + "/a_folder.png"), std::vector<std::string>{"inside"});
    }
}

// Waiting on a FIFO that nobody writes: HUP, INT and TERM end the thumbnailer by that signal,
// leaving nothing; started with them ignored (nohup, a shell's background job), it takes no
// notice and, once the file comes, writes its picture.
TEST(ThumbnailTest, SignalsEndItUnlessIgnoredAtStart) {
    Bytes file = encode_fli({photo(0)}, 3);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        std::string folder = new_folder("signal_" + std::to_string(signal_number));
        std::string input = folder + "/in.fli", output = folder + "/out.png";
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        Process process = start_process(thumbnailer, {input, output});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(process.pid, signal_number);
        EXPECT_EQ(run_process(process).status, 128 + signal_number);
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"in.fli"});
    }
    std::string folder = new_folder("signals_ignored");
    std::string input = folder + "/in.fli", output = folder + "/out.png";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    Process process =
        start_process("/bin/sh", {"-c", "trap '' HUP INT TERM; exec \"$0\" \"$1\" \"$2\"", thumbnailer, input, output});
    int fd = open_fifo_for_writing(input, seconds_to_finish);
    ASSERT_GE(fd, 0);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) kill(process.pid, signal_number);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(write_all(fd, file));
    close(fd);
    ThumbnailRun run = run_process(process);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(frame_shown(read_back(output, default_width, default_height), {photo(0)}), 1);
}

}  // namespace
