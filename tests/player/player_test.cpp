// The graphics screen and fatal errors, the frame reader, animation open and close.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fli/frame_reader.h"
#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/recording_front_end.h"
#include "front_ends/recording/test_boot.h"
#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/exit.h"
#include "machine/heap.h"
#include "machine/memory.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "pc/display.h"
#include "pc/dos_file.h"
#include "pc/far_pointer.h"
#include "pc/ticker.h"
#include "player/animation.h"
#include "player/heap.h"
#include "player/playlist.h"
#include "player/screen.h"
#include "player/string_copy.h"
#include "player/ticker_setup.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_pictures.h"

namespace {

// The frame header's magic value: fatal cases that must fail on their size carry it, so the magic
// check passes first.
constexpr uint16_t frame_magic = 0xF1FA;

// Each test boots a fresh test machine, so heap, timer, files and screen start over, and puts a
// header record on that machine's heap for open_animation to fill.
class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        // The fast style forks the child from the current state, so each EXPECT_EXIT child starts
        // with the machine booted here and anything the test set up before the macro.
        GTEST_FLAG_SET(death_test_style, "fast");
        boot_test_machine();
        // Allocated after the boot, so the record lives on the heap that boot_test_machine has
        // just set up.
        record = static_cast<FliHeader*>(heap_allocate(sizeof(FliHeader)));
    }
    // A file of the header and the given records.
    std::string animation_file(const std::string& name, std::vector<Bytes> records, int16_t frame_count = 2) {
        // The header always declares frame_count frames (2 unless given), however many records
        // follow, and the records go after it in order.
        Bytes file = raw_file_header(frame_count, 5);
        for (const Bytes& frame : records) append(file, frame);
        return write_temporary_file(name, file);
    }
    Bytes full_palette_frame() {
        Bytes palette(768);
        // Each entry stays within the DAC's 6 bits, 0 to 63; entry 64 wraps to 0, and so on.
        for (size_t i = 0; i < 768; ++i) palette[i] = uint8_t(i % 64);
        return raw_frame({raw_chunk(11, encode_full_palette(palette.data()))});
    }
    // Memory on the machine heap, so it is freed by the next test's reboot and never by the
    // fixture.
    FliHeader* record = nullptr;
};

// Opens the screen and the animation, as the playlist does before playing.
void open_for_play(const std::string& path, FliHeader* record) {
    // ASSERT in a helper returns only from the helper, so the caller carries on after a failure
    // here.
    ASSERT_EQ(open_screen(), 1);
    // open_screen must come first: it sets frame_buffer and the_screen, which open_animation
    // needs.
    ASSERT_EQ(open_animation(machine_string(path), record, &the_screen, frame_buffer), 1);
}

// After a close, the divisor reads 0xFFFF, while a timer the program never set reads 65,536, as
// the no-mode-13h test shows.
TEST_F(PlayerTest, OpenScreenSavesTheModeEntersThirteenAndStartsTheTicker) {
    ASSERT_EQ(open_screen(), 1);
    EXPECT_EQ(saved_video_mode, 0x03);
    EXPECT_EQ(vga_mode(), 0x13);
    EXPECT_NE(frame_buffer, nullptr);
    EXPECT_TRUE(ticker_installed);
    // While the ticker runs, interrupt 8 points into the program's code segment at offset 0x0100.
    EXPECT_EQ(cpu_read_vector(0x08), (Address{program_code_segment, 0x0100}));
    EXPECT_EQ(pit_divisor(), 0x4242u);
    close_screen();
    EXPECT_EQ(vga_mode(), 0x03);
    EXPECT_EQ(cpu_read_vector(0x08), (Address{0xF000, 0xFEA5}));
    EXPECT_EQ(pit_divisor(), 0xFFFFu);
}

// The timer as the display goes back to the text mode.
uint32_t divisor_at_close = 0;
Address timer_vector_at_close{};
// Samples the timer at the moment the display leaves graphics mode, then closes the window as the
// recording front end would.
void noting_close_screen() {
    divisor_at_close = pit_divisor();
    timer_vector_at_close = cpu_read_vector(0x08);
    recording_front_end.close_window();
}
// The recording front end with only its close step replaced, so the order of mode and timer
// restores can be seen.
const FrontEnd noting_front_end = {recording_front_end.open_window, noting_close_screen, recording_front_end.present,
                                   recording_front_end.pump_events};

TEST_F(PlayerTest, CloseScreenSetsTheModeBackBeforeTheTimer) {
    // Reboots with the noting front end in place of the one SetUp booted, then resets the program
    // onto it.
    test_boot_machine(ClockKind::simulated, &noting_front_end);
    program_reset();
    ASSERT_EQ(open_screen(), 1);
    close_screen();
    // The divisor still holding the ticker's value when the window closed shows that the mode went
    // back before the timer did.
    EXPECT_EQ(divisor_at_close, 0x4242u) << "the timer was restored before the mode";
    EXPECT_EQ(timer_vector_at_close, (Address{program_code_segment, 0x0100}));
    EXPECT_EQ(pit_divisor(), 0xFFFFu);
}

TEST_F(PlayerTest, NoModeThirteenPrintsItsMessageAndUndoesNothing) {
    // With the window refused, mode 13h cannot be entered: open_screen returns 0, no frame buffer
    // is allocated and the timer keeps its boot divisor.
    recording_front_end_refuse_window(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_screen(), 0);
    // Flushed before the capture is read, because printf may still be holding the text in its
    // buffer.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't get a 320x200 256 color VGA screen\n");
    EXPECT_EQ(frame_buffer, nullptr);
    EXPECT_EQ(pit_divisor(), 65'536u);
}

TEST_F(PlayerTest, DupStringCopiesWithItsTerminator) {
    char* empty = dup_string("");
    EXPECT_EQ(empty[0], '\0');
    EXPECT_TRUE(memory_holds(empty));
    EXPECT_STREQ(dup_string("a b.fli"), "a b.fli");
    // The heap hands out whole paragraphs: a name of 16 or 32 bytes needs one more for its
    // terminator, or the next block begins on it.
    for (size_t length : {15, 16, 32}) {
        std::string name(length, 'n');
        char* copy = dup_string(name.c_str());
        // The next block comes straight after the copy and is overwritten at once. If the copy's
        // block were a byte short, as with 16 bytes in one paragraph, the terminator would be lost
        // and the string would run on into the x's.
        std::memset(heap_allocate(16), 'x', 16);
        EXPECT_EQ(std::string(copy), name) << "a name of " << length << " bytes";
    }
}

// Each fatal end: its words on standard output after the screen and timer are restored, 255.
TEST_F(PlayerTest, OutOfMemoryWhileTheListIsBuiltLeavesDisplayAndTimerAlone) {
    // The entry and its short name take a paragraph each, from here on.
    uint16_t next_free_segment = uint16_t(far_address(heap_allocate(1)).segment + 1);
    // A limit at the heap's start leaves no room at all, so even the list entry fails.
    EXPECT_EXIT(
        {
            watch_output_in_child();
            heap_set_limit(heap_start_segment);
            playlist_push("a.fli");
        },
        testing::ExitedWithCode(255), "^Out of Memory\n$");
    EXPECT_EXIT(
        {
            watch_output_in_child();
            heap_set_limit(uint16_t(next_free_segment + 1));
            playlist_push("a.fli");  // the entry fits, its name does not
        },
        testing::ExitedWithCode(255), "^Out of Memory\n$");
    EXPECT_EXIT(
        {
            watch_output_in_child();
            heap_set_limit(uint16_t(next_free_segment + 2));  // both fit, the name ending at the limit
            playlist_push("a.fli");
            std::fprintf(stderr, "pushed %s", playlist_head->name);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^pushed a\\.fli$");
}

TEST_F(PlayerTest, OutOfMemoryAtTheFrameBufferSetsTheModeBackAndNeverTouchesTheTimer) {
    // 4000 paragraphs are 64,000 bytes, and SetUp's record already sits at the heap's start, so
    // the frame buffer allocation in open_screen fails, as the expected message shows.
    EXPECT_EXIT(
        {
            watch_output_in_child();
            heap_set_limit(uint16_t(heap_start_segment + 4000));
            open_screen();
        },
        testing::ExitedWithCode(255), "^Out of Memory\n$");
    // The exit hook runs as the program ends. It shows mode 3 set back, while the divisor (65,536)
    // and vector 8 (segment F000) are still as they were at boot, so the ticker was never started.
    EXPECT_EXIT(
        {
            heap_set_limit(uint16_t(heap_start_segment + 4000));
            exit_set_hook([](int) {
                fprintf(stderr, "mode %d divisor %u vector %04X", vga_mode(), pit_divisor(),
                        cpu_read_vector(8).segment);
            });
            open_screen();
        },
        testing::ExitedWithCode(255), "mode 3 divisor 65536 vector F000");
}

// One fatal frame fault: the records that follow a valid frame 1, and the exact message the
// program prints.
struct FatalCase {
    const char* what;
    std::vector<Bytes> records;  // after a good frame 1
    const char* message;         // %s for the file's name
};

// A frame header is 16 bytes, as the last case shows. The second case's record stops after 5
// bytes. The third has a full 16-byte header with a size of 40 and 1 body byte, so it stops 23
// bytes short. A wrong magic is reported even with an oversize size, so the magic is checked
// before the size. 65,058 is refused while 65,057 is read in the frame reader's test.
const FatalCase fatal_cases[] = {
    {"the file ends after a record", {}, "Couldn't read all of %s\n\n"},
    {"the file ends inside a frame header", {Bytes{20, 0, 0, 0, 0xFA}}, "Couldn't read all of %s\n\n"},
    {"the file ends inside a frame body", {Bytes{40, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
     "Couldn't read all of %s\n\n"},
    {"a frame without the frame magic", {raw_frame_header(16, 0xF1FB, 0)}, "Bad magic! Not a FLI frame\n"},
    {"a wrong magic with an oversize size", {raw_frame_header(70'000, 0x1234, 0)}, "Bad magic! Not a FLI frame\n"},
    {"a size of 65,058", {raw_frame_header(65'058, frame_magic, 0)}, "File %s appears to be damaged\n"},
    {"a size with the top bit set", {raw_frame_header(0x80000010, frame_magic, 0)}, "File %s appears to be damaged\n"},
    {"a size below the frame header", {raw_frame_header(15, frame_magic, 0)}, "File %s appears to be damaged\n"},
};

// Only the first %s is replaced; a format without one comes back unchanged.
std::string with_name(const char* format, const std::string& name) {
    std::string text = format;
    size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

// A case's words as a test name: each word capitalised, the rest dropped.
std::string test_name_of(const char* what) {
    std::string name;
    bool word_start = true;
    for (const char* p = what; *p; ++p) {
        bool letter = std::isalnum(uint8_t(*p));
        if (letter) name += word_start ? char(std::toupper(uint8_t(*p))) : *p;
        word_start = !letter;
    }
    return name;
}

// Escapes every regex metacharacter and anchors both ends, so a path with dots or brackets in it
// must appear exactly, with nothing before or after.
std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

class FatalFrameTest : public PlayerTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(FatalFrameTest, RestoresScreenAndTimerThenPrintsAndExits255) {
    const FatalCase& c = GetParam();
    // A full-palette frame 1 lets open_animation succeed, so the read that follows meets the
    // faulty records as frame 2.
    std::vector<Bytes> records{full_palette_frame()};
    records.insert(records.end(), c.records.begin(), c.records.end());
    std::string path = animation_file("fatal.fli", records);
    EXPECT_EXIT(
        {
            watch_output_in_child();
            open_for_play(path, record);
            read_frame(path.c_str(), record->handle, &the_screen, frame_buffer, 1);
        },
        testing::ExitedWithCode(255), exactly(with_name(c.message, path)))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(EveryFatalFrameFault, FatalFrameTest, testing::ValuesIn(fatal_cases),
                         [](const testing::TestParamInfo<FatalCase>& test) { return test_name_of(test.param.what); });

TEST_F(PlayerTest, MessagesCarryTheWholeNameHoweverLong) {
    std::string long_name = std::string(240, 'n') + ".fli";
    // The 244-character name is long enough to show the message is not cut. The 70,000-byte size,
    // with a good magic, makes the program report damage.
    std::string path = animation_file(long_name, {full_palette_frame(), raw_frame_header(70'000, frame_magic, 0)});
    EXPECT_EXIT(
        {
            watch_output_in_child();
            open_for_play(path, record);
            read_frame(path.c_str(), record->handle, &the_screen, frame_buffer, 1);
        },
        testing::ExitedWithCode(255), exactly(with_name("File %s appears to be damaged\n", path)));
}

TEST_F(PlayerTest, AFileShorterThanItsHeaderEndsTheProgramEvenIfNotFli) {
    // 100 bytes are fewer than the 128-byte header, so the header read fails. That is fatal, so
    // the program ends before the file could be judged not FLI.
    std::string path = write_temporary_file("short.txt", Bytes(100, 'x'));
    EXPECT_EXIT(
        {
            watch_output_in_child();
            ASSERT_EQ(open_screen(), 1);
            open_animation(machine_string(path), record, &the_screen, frame_buffer);
        },
        testing::ExitedWithCode(255), exactly(with_name("Couldn't read all of %s\n\n", path)));
}

struct UnopenedCase {
    const char* what;
    const char* name;  // in the test's directory, which holds not.fli: 128 zero bytes
    const char* message;
};

class UnopenedAnimationTest : public PlayerTest, public testing::WithParamInterface<UnopenedCase> {};

// Every failure to open returns 0 with a one-line message and leaves no DOS file open.
TEST_P(UnopenedAnimationTest, OpenAnimationThatCannotOpenSaysSoAndGivesZero) {
    const UnopenedCase& c = GetParam();
    write_temporary_file("not.fli", Bytes(128, 0));
    std::string path = temporary_directory() + c.name;
    ASSERT_EQ(open_screen(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_animation(machine_string(path), record, &the_screen, frame_buffer), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), with_name(c.message, path));
    EXPECT_EQ(dos_open_file_count(), 0);
}

// The empty name gives the directory itself. not.fli is a whole 128 bytes, so its header reads
// fully and it is turned down with a message rather than ending the program.
const UnopenedCase unopened_cases[] = {
    {"a missing file", "/missing.fli", "Couldn't find %s\n"},
    {"a missing directory", "/no/such/dir.fli", "Couldn't find %s\n"},
    {"a directory", "", "Couldn't find %s\n"},
    {"a file that is not FLI", "/not.fli", "%s doesn't seem to be a FLI file, sorry\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, UnopenedAnimationTest, testing::ValuesIn(unopened_cases),
                         [](const testing::TestParamInfo<UnopenedCase>& test) { return test_name_of(test.param.what); });

TEST_F(PlayerTest, OpenAnimationShowsFrameOneAndNotesWhereFrameTwoBegins) {
    std::vector<WriterFrame> frames = numbered_frames(3);
    Bytes file = encode_fli(frames, 7);
    // Filled with 0xA5 so the checks below show that frame2_position and the file position come
    // from frame 1's size, not from these header bytes.
    for (size_t i = 26; i < 32; ++i) file[i] = 0xA5;  // bytes the player keeps its own values in
    std::string path = write_temporary_file("good.fli", file);
    open_for_play(path, record);
    uint32_t frame1_size;
    // Frame 1's record starts at byte 128, and its first four bytes are its size.
    std::memcpy(&frame1_size, file.data() + 128, 4);
    EXPECT_EQ(record->frame2_position, 128 + frame1_size);
    // A seek of 0 from the current position moves nothing and returns where the handle stands,
    // which must be frame 2's start.
    EXPECT_EQ(file_seek(record->handle, 0, seek_from_current), int32_t(128 + frame1_size));
    EXPECT_EQ(record->speed, 7);
    EXPECT_EQ(record->frame_count, 3);
    // DOS hands out handles 0 to 4 to the standard devices, so a file's own handle is at least 5.
    EXPECT_GE(record->handle, 5);

    // Lets simulated time pass and polls the display, so the recording front end has a frame to
    // look at.
    clock_advance(milliseconds(20));
    read_display_status();
    ASSERT_FALSE(recording_front_end_frames().empty());
    const RecordedFrame& shown = recording_front_end_frames().back();
    EXPECT_EQ(frame_index_of(shown.pixels, frames), 0);
    EXPECT_EQ(shown.dac, frames[0].palette);
    EXPECT_EQ(Bytes(color_map.rgb, color_map.rgb + 768), frames[0].palette);

    close_animation(record);
    EXPECT_EQ(record->handle, 0);
    EXPECT_EQ(dos_open_file_count(), 0);
    // 0x3E is DOS's close-handle call. A second close_animation on a zeroed handle must make no
    // further call.
    uint64_t closes = dos_controls_call_count(0x3E);
    close_animation(record);
    EXPECT_EQ(dos_controls_call_count(0x3E), closes);
}

// Until a file sets colours, the screen shows the palette the BIOS loaded with mode 13h.
TEST_F(PlayerTest, AFileWhoseFirstFrameSetsNoColourShowsTheBiosPalette) {
    std::string path = write_temporary_file("bios.fli", bios_palette_file());
    // Escape one second in ends the player. By then only frame 1 has been shown, because the rest
    // of this file changes nothing.
    recording_front_end_press_key_at(seconds(1), key_code_escape);
    std::vector<char*> argv{const_cast<char*>("tavrin"), path.data()};
    EXPECT_EQ(player::main(2, argv.data()), 0);
    WriterFrame expected = bios_palette_picture();
    ASSERT_EQ(recording_front_end_frames().size(), 1u);  // nothing changes after frame 1
    EXPECT_EQ(recording_front_end_frames()[0].pixels, expected.pixels);
    EXPECT_EQ(recording_front_end_frames()[0].dac, expected.palette);
}

// The frame reader on records built byte by byte.
class FrameReaderTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_EQ(open_screen(), 1);
    }
    // The records are written with no file header and opened read-only, so the first read starts
    // at byte 0. The path is kept for read_frame's messages.
    uint16_t open_records(std::vector<Bytes> records) {
        Bytes file;
        for (const Bytes& r : records) append(file, r);
        path = write_temporary_file("records.bin", file);
        return file_open(machine_string(path), open_read_only);
    }
    void read(uint16_t handle, uint16_t to_display = 1) {
        read_frame(path.c_str(), handle, &the_screen, frame_buffer, to_display);
    }
    std::string path;
};

TEST_F(FrameReaderTest, ASizeOf65057IsReadAndDecoded) {
    Bytes copy_payload(64'000, 7);
    Bytes frame = raw_frame({raw_chunk(16, copy_payload)});
    // The filler is of a type the reader steps over. It pads the frame to exactly 65,057 bytes:
    // its declared size is what was left after the first build, and its payload is that minus the
    // 6-byte chunk header.
    Bytes filler = raw_chunk_sized(uint32_t(65'057 - frame.size()), 99, Bytes(65'057 - frame.size() - 6, 1));
    frame = raw_frame({raw_chunk(16, copy_payload), filler});
    ASSERT_EQ(frame.size(), 65'057u);
    uint16_t handle = open_records({frame});
    read(handle);
    // The copy chunk's 64,000 bytes cover every pixel, so the last pixel shows it was decoded.
    EXPECT_EQ(the_screen.pixels[63'999], 7);
    EXPECT_EQ(file_seek(handle, 0, seek_from_current), 65'057);
}

TEST_F(FrameReaderTest, AChunkCountOf0x8000DecodesNothingButTheRecordIsConsumed) {
    Bytes skipped = raw_frame({raw_chunk(13, {})});
    // Bytes 6 and 7 of the frame header hold the chunk count, little-endian: 0x8000. The reader
    // decodes none of its chunks, yet the next read starts on the following record.
    skipped[6] = 0x00;
    skipped[7] = 0x80;
    std::memset(the_screen.pixels, 9, 64'000);
    uint16_t handle = open_records({skipped, raw_frame({raw_chunk(12, {0, 0, 1, 0, 1, 0, 1, 4})})});
    read(handle);
    EXPECT_EQ(the_screen.pixels[5], 9);
    read(handle);
    EXPECT_EQ(the_screen.pixels[0], 4);
}

TEST_F(FrameReaderTest, ChunksOfType14AndUnknownAreSteppedOver) {
    std::memset(the_screen.pixels, 9, 64'000);
    uint16_t handle = open_records({raw_frame({raw_chunk(14, Bytes(10, 0xFF)), raw_chunk(4242, Bytes(31, 0xFF)),
                                               raw_chunk(12, {3, 0, 1, 0, 1, 0, 1, 4})})});
    read(handle);
    EXPECT_EQ(the_screen.pixels[3 * 320], 4);
    EXPECT_EQ(the_screen.pixels[0], 9);
}

TEST_F(FrameReaderTest, TheWalkEndsAtAChunkBelowSixBytesAndCutsAChunkAtTheRecordsEnd) {
    std::memset(the_screen.pixels, 9, 64'000);
    // The declared size of 0 stops the walk, so the clearing chunk of type 13 after it never runs.
    Bytes zero_size = raw_frame({raw_chunk_sized(0, 13, {}), raw_chunk(13, {})});
    // Declared as 1000 bytes in a record far shorter, the line chunk is decoded only up to the
    // record's end. Its three pixels land, and pixel 3 keeps its 9.
    Bytes overrun = raw_frame({raw_chunk_sized(1000, 12, {0, 0, 1, 0, 1, 0, 3, 1, 2, 3})});
    uint16_t handle = open_records({zero_size, overrun});
    read(handle);
    EXPECT_EQ(the_screen.pixels[0], 9);  // the clearing chunk after it was not reached
    read(handle);
    EXPECT_EQ(Bytes(the_screen.pixels, the_screen.pixels + 4), (Bytes{1, 2, 3, 9}));
}

TEST_F(FrameReaderTest, OnlyTheLowSixteenBitsOfAChunksSizeStepTheWalk) {
    std::memset(the_screen.pixels, 9, 64'000);
    Bytes first_line = {0, 0, 1, 0, 1, 0, 1, 4};  // FLI_LC: line 0, pixel 0 becomes 4
    Bytes fifth_line = {4, 0, 1, 0, 1, 0, 1, 5};  // line 4, pixel 0 becomes 5
    for (uint32_t high_word : {0x0001u, 0x8000u, 0xFFFFu}) {
        // The low word, 14, is the 6-byte header plus the 8-byte payload. With any high word,
        // stepping by the low word alone lands on the second chunk.
        Bytes frame = raw_frame({raw_chunk_sized(high_word << 16 | 14, 12, first_line), raw_chunk(12, fifth_line)});
        uint16_t handle = open_records({frame});
        read(handle);
        EXPECT_EQ(the_screen.pixels[0], 4) << std::hex << "high word " << high_word;
        EXPECT_EQ(the_screen.pixels[4 * 320], 5) << std::hex << "high word " << high_word
                                                 << ": the chunk after it was not reached";
        file_close(handle);
        std::memset(the_screen.pixels, 9, 64'000);
    }
}

TEST_F(FrameReaderTest, AnEmptyFrameStillWaitsForARetrace) {
    uint16_t handle = open_records({raw_frame({})});
    // The clock is put 100,000 units past the start of retrace 40, with interrupts off, so nothing
    // but the read itself moves time on.
    clock_advance(vga_retrace_start_time(40) + 100'000 - clock_now());
    cpu_disable_interrupts();
    read(handle);
    // Even with no chunks, the read ends inside retrace 41, the next one, as seen at its last port
    // access.
    EXPECT_TRUE(vga_in_retrace(clock_now() - port_access_ns));
    EXPECT_EQ(vga_retrace_index_at(clock_now()), 41);
}

TEST_F(FrameReaderTest, ToDisplayClearTouchesNoDacRegisterAndDoesNotWait) {
    Bytes palette(768, 33);
    uint16_t handle = open_records({raw_frame({raw_chunk(11, encode_full_palette(palette.data()))})});
    clock_advance(vga_retrace_start_time(40) + 100'000 - clock_now());
    int64_t before = clock_now();
    cpu_disable_interrupts();
    // With to_display 0, the palette goes only into color_map: the DAC keeps 0, and the reader
    // neither waits nor touches a port, so the clock stays still.
    read(handle, 0);
    EXPECT_EQ(clock_now(), before);
    EXPECT_EQ(vga_dac()[0], 0);
    EXPECT_EQ(color_map.rgb[767], 33);
}

TEST_F(FrameReaderTest, ToDisplaySetLoadsTheDacToo) {
    Bytes palette(768, 33);
    uint16_t handle = open_records({raw_frame({raw_chunk(11, encode_full_palette(palette.data()))})});
    read(handle, 1);
    EXPECT_EQ(vga_dac()[767], 33);
    EXPECT_EQ(color_map.rgb[767], 33);
}

}  // namespace
