// The stand-in PC through its own interfaces: ports, vectors, BIOS and DOS.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/recording_front_end.h"
#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/exit.h"
#include "machine/heap.h"
#include "machine/host_signals.h"
#include "machine/key_buffer.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"
#include "machine/vga.h"
#include "pc/far_pointer.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_pictures.h"

namespace {

class MachineTest : public testing::Test {
protected:
    void SetUp() override { boot_test_machine(); }
};

// The index starts at 254, and the nine writes form three triples. The values 1, 2 and 3 go to
// bytes 762 to 764 of entry 254, and 4, 5 and 6 go to entry 255. The index then wraps, so 7, 8 and
// 9 land in entry 0, and the next write would start entry 1.
TEST_F(MachineTest, DacStepsItsIndexAfterEveryThirdWrite) {
    ports_out(0x3C8, 254);
    for (uint8_t value : {1, 2, 3, 4, 5, 6, 7, 8, 9}) ports_out(0x3C9, value);
    const uint8_t* dac = vga_dac();
    EXPECT_EQ(dac[254 * 3], 1);
    EXPECT_EQ(dac[254 * 3 + 2], 3);
    EXPECT_EQ(dac[255 * 3], 4);
    EXPECT_EQ(dac[0], 7);  // the index wraps from 255 to 0
    EXPECT_EQ(dac[2], 9);
    EXPECT_EQ(vga_dac_write_index(), 1);
}

// 0xFF keeps only its low six bits and becomes 0x3F as the red of entry 10 (byte 30). The new
// index from port 3C8h then drops the unfinished triple, so 5 becomes the red of entry 20 (byte
// 60) and not the green of entry 10.
TEST_F(MachineTest, DacKeepsSixBitsAndANewIndexRestartsTheTriple) {
    ports_out(0x3C8, 10);
    ports_out(0x3C9, 0xFF);
    ports_out(0x3C8, 20);
    ports_out(0x3C9, 5);
    EXPECT_EQ(vga_dac()[30], 0x3F);
    EXPECT_EQ(vga_dac()[60], 5);
}

// The BIOS's mode set loads its palette into the DAC each time mode 13h is set, whatever the DAC
// held; setting the text mode leaves the DAC alone.
TEST_F(MachineTest, SettingModeThirteenLoadsTheBiosPalette) {
    // The DAC must match this table byte for byte after every set of mode 13h.
    Bytes palette = documented_bios_palette();
    // AX holds the mode with AH zero, so INT 10h runs function 00h, set mode, with the mode in AL.
    auto set_mode = [](uint8_t mode) {
        cpu().ax = mode;
        cpu_software_interrupt(0x10);
    };
    set_mode(0x13);
    EXPECT_EQ(Bytes(vga_dac(), vga_dac() + dac_bytes), palette);
    // Entry 40 gets 7, 7, 7 as a marker: the text-mode set that follows must leave it in place,
    // and the next mode 13h set must overwrite it.
    ports_out(0x3C8, 40);
    for (int i = 0; i < 3; ++i) ports_out(0x3C9, 7);
    set_mode(0x03);
    EXPECT_EQ(vga_dac()[40 * 3], 7);
    set_mode(0x13);
    EXPECT_EQ(Bytes(vga_dac(), vga_dac() + dac_bytes), palette);
}

// One read and one write are made, so the clock moves by exactly two access costs and by nothing
// else.
TEST_F(MachineTest, UnknownPortsReadFFAndEveryAccessCostsAMicrosecond) {
    int64_t before = clock_now();
    EXPECT_EQ(ports_in(0x61), 0xFF);
    ports_out(0x61, 0);
    EXPECT_EQ(clock_now() - before, 2 * port_access_ns);
}

// Retrace 2 begins at 2 / 70.086 s. The clock jumps straight there, so the loop's first read falls
// inside the pulse.
TEST_F(MachineTest, RetraceBitIsSetForAboutSixtyFourMicrosecondsSeventyTimesASecond) {
    int64_t second_retrace = vga_retrace_start_time(2);
    EXPECT_EQ(second_retrace, 28'536'369);  // 2 / 70.086 s
    clock_advance(second_retrace - clock_now());
    // Each read costs one port access, so counting the reads that see the bit set measures the
    // pulse in access costs: 64 of them.
    int reads_in_retrace = 0;
    while (ports_in(0x3DA) & retrace_status_bit) ++reads_in_retrace;
    EXPECT_EQ(reads_in_retrace, 64);
    // The read that found no retrace slept until the next one began.
    EXPECT_EQ(clock_now(), vga_retrace_start_time(3) + port_access_ns);
    // Only one access has passed since retrace 3 began, so the bit is still set.
    EXPECT_TRUE(ports_in(0x3DA) & retrace_status_bit);
}

// Mode 13h opens the front end's window, and mode 03h closes it again. AH=0Fh reads the current
// mode back in AL.
TEST_F(MachineTest, ModeThirteenOpensTheScreenAndAChangedPictureIsPresentedAsItsRetraceEnds) {
    cpu().ax = 0x0013;
    cpu_software_interrupt(0x10);
    EXPECT_TRUE(recording_front_end_window_open());
    cpu().ax = 0x0F00;
    cpu_software_interrupt(0x10);
    EXPECT_EQ(cpu_low_byte(cpu().ax), 0x13);

    // Pixel 5 of video memory is changed. The clock is then moved to the end of retrace 4, where
    // the read of 3DAh presents the picture stamped with that time.
    memory_at({video_segment, 0})[5] = 9;
    clock_advance(vga_retrace_start_time(4) + retrace_pulse_ns - clock_now());
    ports_in(0x3DA);
    ASSERT_EQ(recording_front_end_frames().size(), 1u);
    EXPECT_EQ(recording_front_end_frames()[0].pixels[5], 9);
    EXPECT_EQ(recording_front_end_frames()[0].time_ns,
              vga_retrace_start_time(4) + retrace_pulse_ns);

    clock_advance(milliseconds(100));  // nothing changed: nothing presented
    ports_in(0x3DA);
    EXPECT_EQ(recording_front_end_frames().size(), 1u);

    cpu().ax = 0x0003;
    cpu_software_interrupt(0x10);
    EXPECT_FALSE(recording_front_end_window_open());
}

// A read waits for the next retrace from the time it was made: a front end slow to show the last
// refresh delays the machine, and the retrace that began meanwhile is found and shows what is
// drawn in it, as after a late wake.
TEST_F(MachineTest, TheRetraceThatBeganWhileAPictureWasShownIsTheOneTheReadFinds) {
    // Each present takes 10 ms, and the picture is changed before the clock is put 5 ms after
    // retrace 3 ended. The read presents picture 1 and the clock moves 15 ms on. The retrace
    // period is about 14.27 ms, so retrace 4, pulse included, has passed by the time the read
    // returns.
    cpu().ax = 0x0013;
    cpu_software_interrupt(0x10);
    recording_front_end_present_takes(milliseconds(10));
    uint8_t* picture = memory_at({video_segment, 0});
    picture[5] = 1;
    clock_advance(vga_retrace_start_time(3) + retrace_pulse_ns + milliseconds(5) - clock_now());
    EXPECT_FALSE(ports_in(0x3DA) & retrace_status_bit);  // shows picture 1 until after retrace 4 began
    ASSERT_EQ(recording_front_end_frames().size(), 1u);
    EXPECT_GT(clock_now(), vga_retrace_start_time(4) + retrace_pulse_ns);
    // Although the clock is past retrace 4, this read reports the retrace as in progress.
    EXPECT_TRUE(ports_in(0x3DA) & retrace_status_bit);
    picture[5] = 2;
    while (ports_in(0x3DA) & retrace_status_bit) {
    }
    // The frame drawn during that late-found retrace is stamped with retrace 4's end, not with the
    // later clock time.
    ASSERT_EQ(recording_front_end_frames().size(), 2u);
    EXPECT_EQ(recording_front_end_frames()[1].pixels[5], 2);
    EXPECT_EQ(recording_front_end_frames()[1].time_ns, vga_retrace_start_time(4) + retrace_pulse_ns);
}

// With the window refused, the mode query still answers 03h.
TEST_F(MachineTest, ModeThirteenRefusedLeavesTheModeAsItWas) {
    recording_front_end_refuse_window(true);
    cpu().ax = 0x0013;
    cpu_software_interrupt(0x10);
    cpu().ax = 0x0F00;
    cpu_software_interrupt(0x10);
    EXPECT_EQ(cpu_low_byte(cpu().ax), 0x03);
}

// Advances the clock, then reaches a safe point. The tests below expect the timer interrupts that
// came due in the meantime to be counted by the time this returns.
uint32_t bios_ticks_after(int64_t ns) {
    clock_advance(ns);
    cpu_safe_point();
    return bios_tick_count();
}

TEST_F(MachineTest, BiosCountAdvancesEighteenPointTwoTimesASecondAtBoot) {
    // At boot the divisor is 65,536: 1,193,182 / 65,536 is about 18.2 ticks a second, so 100 s
    // gives 1820. Each tick is also acknowledged at the PIC, one end-of-interrupt per tick.
    EXPECT_EQ(pit_divisor(), 65'536u);
    EXPECT_EQ(bios_ticks_after(seconds(100)), 1820u);  // 100 * 1,193,182 / 65,536
    EXPECT_EQ(pic_end_of_interrupt_count(), 1820u);
}

TEST_F(MachineTest, DivisorWrittenLowThenHighSetsTheInterruptRate) {
    // Port 40h takes the low byte, then the high byte: 0x42, 0x42 makes 0x4242, which is 16,962.
    ports_out(0x40, 0x42);
    ports_out(0x40, 0x42);
    EXPECT_EQ(pit_divisor(), 0x4242u);
    // The period under way ends at the old rate; the new divisor counts from there.
    uint32_t ticks = bios_ticks_after(seconds(100));
    // One tick at the old period of 65,536 counts. The remaining 119,252,664 counts give 7030
    // whole periods of 16,962, so 7031 ticks in all.
    EXPECT_EQ(ticks, 1u + (100 * 1'193'182 - 65'536) / 16'962);  // 70.344 a second
    // A divisor of zero stands for 65,536.
    ports_out(0x40, 0);
    ports_out(0x40, 0);
    EXPECT_EQ(pit_divisor(), 65'536u);
}

TEST_F(MachineTest, NoTimerInterruptWhileInterruptsAreOff) {
    // No interrupt is taken while interrupts are off.
    cpu_disable_interrupts();
    EXPECT_EQ(bios_ticks_after(seconds(1)), 0u);
    cpu_enable_interrupts();
    // Enabling interrupts delivers the 18 ticks that came due during the second, before it
    // returns.
    EXPECT_EQ(bios_tick_count(), 18u);
}

// Handler state is kept global: the old vector it chains to and the number of times it ran.
int chained_calls = 0;
Address chained_from;
// Counts its call, then jumps to the vector it replaced, so the BIOS handler still advances the
// tick count.
void counting_handler() {
    ++chained_calls;
    cpu_jump_to_vector(chained_from);
}

TEST_F(MachineTest, AVectorCanBeReplacedAndChainedToTheHandlerItReplaced) {
    chained_calls = 0;
    // At boot, vector 8 points to the BIOS timer handler at F000:FEA5.
    chained_from = cpu_read_vector(0x08);
    EXPECT_EQ(chained_from, (Address{0xF000, 0xFEA5}));
    // The host function is registered at 0800:0010 before vector 8 points there. The table entry
    // at 0:0020h (8 × 4) holds the offset word, then the segment word.
    cpu_register_handler({0x0800, 0x0010}, counting_handler);
    cpu_write_vector(0x08, {0x0800, 0x0010});
    EXPECT_EQ(memory_read_word({0, 0x20}), 0x0010);
    EXPECT_EQ(memory_read_word({0, 0x22}), 0x0800);
    bios_ticks_after(seconds(1));
    EXPECT_EQ(chained_calls, 18);
    // 18 calls and 18 ticks show every call reached the BIOS handler.
    EXPECT_EQ(bios_tick_count(), 18u);
}

// A read (00h) of an empty buffer waits for a key that no test presses: each read is made only
// after the status call (01h) has found a key.
TEST_F(MachineTest, KeyBufferKeepsFifteenKeysInOrderAndTakesThemOneAtATime) {
    // Fifteen keys fit; the sixteenth push is refused.
    for (uint16_t key = 1; key <= 15; ++key) ASSERT_TRUE(key_buffer_push(key)) << "the buffer refused key " << key;
    EXPECT_FALSE(key_buffer_push(16));
    ASSERT_EQ(key_buffer_waiting(), 15);
    for (uint16_t key = 1; key <= 15; ++key) {
        // AH=01h reports the waiting key in AX, with ZF clear, and leaves it in the buffer. AH=00h
        // then removes the same key, so the order stays first in, first out.
        cpu().ax = 0x0100;
        cpu_software_interrupt(0x16);
        ASSERT_FALSE(cpu_flags() & zero_flag) << "no key waits for read " << key;
        EXPECT_EQ(cpu().ax, key);
        cpu().ax = 0x0000;
        cpu_software_interrupt(0x16);
        EXPECT_EQ(cpu().ax, key);
    }
    // Once all fifteen are read, the status call sets ZF.
    cpu().ax = 0x0100;
    cpu_software_interrupt(0x16);
    EXPECT_TRUE(cpu_flags() & zero_flag);
}

// A key code of 0 still counts as waiting: ZF stays clear, and the read removes it.
TEST_F(MachineTest, AKeyCodeOfZeroIsAKeyLikeAnyOther) {
    key_buffer_push(0);
    cpu().ax = 0x0100;
    cpu_software_interrupt(0x16);
    EXPECT_FALSE(cpu_flags() & zero_flag);
    cpu().ax = 0x0000;
    cpu_software_interrupt(0x16);
    EXPECT_EQ(cpu().ax, 0);
    EXPECT_EQ(key_buffer_waiting(), 0);
}

// The scripted key arrives at 500 ms. The read with the buffer empty moves the clock until it
// arrives, and the test allows up to 15 ms of lateness.
TEST_F(MachineTest, ReadKeyWaitsForAScriptedKey) {
    recording_front_end_press_key_at(milliseconds(500), key_code_escape);
    cpu().ax = 0x0000;
    cpu_software_interrupt(0x16);
    EXPECT_EQ(cpu().ax, key_code_escape);
    EXPECT_GE(clock_now(), milliseconds(500));
    EXPECT_LT(clock_now(), milliseconds(500) + milliseconds(15));
}

// The first block begins at offset 0 of its segment. One byte takes a whole 16-byte paragraph, so
// the second block starts 16 bytes later.
TEST_F(MachineTest, HeapGivesParagraphAlignedBlocksUntilItsLimit) {
    auto first = static_cast<uint8_t*>(heap_allocate(1));
    auto second = static_cast<uint8_t*>(heap_allocate(65'058));
    EXPECT_EQ(far_address(first).offset, 0);
    EXPECT_EQ(second - first, 16);
    // (65,058 + 15) / 16 = 4067 paragraphs, so after_second is the first segment past the second
    // block.
    uint16_t after_second = uint16_t(far_address(second).segment + (65'058 + 15) / 16);
    heap_set_limit(after_second);
    EXPECT_EQ(heap_allocate(1), nullptr);
    // Two paragraphs of room: a 32-byte block fits, ending exactly at the limit, and one more byte
    // does not.
    heap_set_limit(uint16_t(after_second + 2));
    EXPECT_NE(heap_allocate(32), nullptr) << "a block that ends exactly at the limit";
    EXPECT_EQ(heap_allocate(1), nullptr);
    heap_set_limit(conventional_memory_end_segment);
    EXPECT_NE(heap_allocate(1), nullptr);
}

// The segment is multiplied by 16 and the offset added. 0x12345 maps back to 1234:0005, and
// FFFF:FFFF gives 0xFFFF0 + 0xFFFF = 0x10FFEF, past 1 MiB with no wrap.
TEST_F(MachineTest, FarAddressAndHostPointerMeet) {
    EXPECT_EQ(memory_at({0xA000, 0}), memory_base() + 0xA0000);
    EXPECT_EQ(far_address(memory_base() + 0x12345), (Address{0x1234, 5}));
    EXPECT_EQ(memory_at({0xFFFF, 0xFFFF}), memory_base() + 0x10FFEF);
}

// DOS through interrupt 21h.
class DosTest : public MachineTest {
protected:
    // Each DOS test gets a fresh temporary directory for its files.
    void SetUp() override {
        MachineTest::SetUp();
        directory = temporary_directory();
    }
    // AX, BX and CX are always loaded. DS:DX and ES:DI are loaded only when a pointer is given;
    // otherwise they keep what they held, which the seek in the watcher test relies on. The
    // pointers go through far_address, so they must point into machine memory. The return value is
    // AX after INT 21h, which is the error code when carry is set.
    uint16_t call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, const void* ds_dx = nullptr,
                  const void* es_di = nullptr) {
        cpu().ax = ax;
        cpu().bx = bx;
        cpu().cx = cx;
        if (ds_dx) {
            Address a = far_address(ds_dx);
            cpu().ds = a.segment;
            cpu().dx = a.offset;
        }
        if (es_di) {
            Address a = far_address(es_di);
            cpu().es = a.segment;
            cpu().di = a.offset;
        }
        cpu_software_interrupt(0x21);
        return cpu().ax;
    }
    bool carry() const { return cpu_flags() & carry_flag; }
    std::string path(const std::string& name) { return directory + "/" + name; }
    std::string directory;
};

TEST_F(DosTest, CreateWriteSeekReadCloseRenameDelete) {
    // machine_string gives a name that far_address can turn into DS:DX.
    char* name = machine_string(path("a.bin"));
    // Function 3Ch creates the file with attributes CX=0 and returns its handle. Handles 0 to 4
    // are DOS's standard devices, so the new one is 5 or above.
    uint16_t handle = call(0x3C00, 0, 0, name);
    ASSERT_FALSE(carry());
    EXPECT_GE(handle, 5);
    auto buffer = static_cast<uint8_t*>(heap_allocate(16));
    std::memcpy(buffer, "0123456789", 10);
    // Function 40h writes CX bytes from DS:DX to handle BX and returns the count written.
    EXPECT_EQ(call(0x4000, handle, 10, buffer), 10);

    struct SeekCase {
        uint8_t whence;
        int32_t offset;
        uint32_t position;
    };
    // Offset in CX:DX, position back in DX:AX; past 64 KiB both high words count.
    for (SeekCase c : {SeekCase{0, 3, 3}, SeekCase{1, 2, 5}, SeekCase{0, 0x12345, 0x12345}, SeekCase{1, 2, 0x12347},
                       SeekCase{1, -0x12342, 5}, SeekCase{1, 0, 5}, SeekCase{2, -1, 9}}) {
        cpu().dx = uint16_t(c.offset);
        cpu().ax = uint16_t(0x4200 | c.whence);
        cpu().bx = handle;
        cpu().cx = uint16_t(uint32_t(c.offset) >> 16);
        cpu_software_interrupt(0x21);
        EXPECT_FALSE(carry());
        EXPECT_EQ(uint32_t(cpu().dx) << 16 | cpu().ax, c.position) << "whence " << int(c.whence);
    }
    EXPECT_EQ(call(0x3F00, handle, 16, buffer), 1);  // from 9: one byte left
    EXPECT_EQ(buffer[0], '9');
    EXPECT_EQ(call(0x3F00, handle, 16, buffer), 0);  // at the end of the file
    EXPECT_FALSE(carry());
    // Function 3Eh closes the handle, leaving no file open.
    call(0x3E00, handle);
    EXPECT_FALSE(carry());
    EXPECT_EQ(dos_open_file_count(), 0);

    char* new_name = machine_string(path("b.bin"));
    // Function 56h renames the file named at DS:DX to the name at ES:DI.
    call(0x5600, 0, 0, name, new_name);
    EXPECT_FALSE(carry());
    EXPECT_TRUE(std::filesystem::exists(path("b.bin")));
    // Function 41h deletes the file named at DS:DX.
    call(0x4100, 0, 0, new_name);
    EXPECT_FALSE(carry());
    EXPECT_FALSE(std::filesystem::exists(path("b.bin")));
}

TEST_F(DosTest, FailuresSetCarryWithTheDosErrorCode) {
    // A directory and an existing file are set up for the cases that fail on them.
    std::filesystem::create_directory(path("dir"));
    std::ofstream(path("there")) << "x";
    struct FailureCase {
        const char* what;
        uint16_t ax;
        uint16_t bx;
        std::string name;
        uint16_t error;
    };
    // Each case gives AX, the handle in BX, an optional name for DS:DX, and the error expected in
    // AX with carry set. CX is 1 in every call.
    FailureCase cases[] = {
        {"open a missing file", 0x3D00, 0, path("missing"), dos_error_file_not_found},
        {"open in a missing directory", 0x3D00, 0, path("nowhere/file"), dos_error_path_not_found},
        {"open a directory", 0x3D00, 0, path("dir"), dos_error_access_denied},
        {"read a bad handle", 0x3F00, 77, "", dos_error_invalid_handle},
        {"close a bad handle", 0x3E00, 40, "", dos_error_invalid_handle},
        {"seek a bad handle", 0x4200, 9, "", dos_error_invalid_handle},
        {"delete a missing file", 0x4100, 0, path("missing"), dos_error_file_not_found},
        {"delete a directory", 0x4100, 0, path("dir"), dos_error_access_denied},
        {"unknown function", 0x9900, 0, "", dos_error_invalid_function},
    };
    for (const FailureCase& c : cases) {
        // An empty name leaves DS:DX untouched.
        char* name = c.name.empty() ? nullptr : machine_string(c.name);
        EXPECT_EQ(call(c.ax, c.bx, 1, name), c.error) << c.what;
        EXPECT_TRUE(carry()) << c.what;
    }
    char* there = machine_string(path("there"));
    char* dir = machine_string(path("dir"));
    EXPECT_EQ(call(0x5600, 0, 0, there, dir), dos_error_access_denied);  // the new name exists
}

TEST_F(DosTest, AChosenCallFailsOnceAfterTheCallsItLetsThrough) {
    std::ofstream(path("data")) << std::string(100, 'x');
    char* name = machine_string(path("data"));
    uint16_t handle = call(0x3D00, 0, 0, name);
    auto buffer = heap_allocate(100);
    // The read function lets one call through, fails the next with the given code, then works
    // again. The count includes the failed call.
    dos_controls_fail_call(0x3F, 1, dos_error_access_denied);
    EXPECT_EQ(call(0x3F00, handle, 10, buffer), 10);
    EXPECT_FALSE(carry());
    EXPECT_EQ(call(0x3F00, handle, 10, buffer), dos_error_access_denied);
    EXPECT_TRUE(carry());
    EXPECT_EQ(call(0x3F00, handle, 10, buffer), 10);
    EXPECT_EQ(dos_controls_call_count(0x3F), 3u);
}

// Function 48h takes paragraphs in BX and returns the segment in AX. The second block follows the
// one-paragraph first block at first+1 and ends at first+0x1000.
TEST_F(DosTest, MemoryComesInParagraphsUntilNoneIsLeftThenTheLargestFreeBlockIsSaid) {
    uint16_t first = call(0x4800, 1);
    EXPECT_FALSE(carry());
    EXPECT_EQ(first, heap_start_segment);
    EXPECT_EQ(call(0x4800, 0x0FFF), first + 1);
    // Three paragraphs stay free: asking for 4 fails with BX set to 3, the largest block, and
    // asking for 3 then succeeds at first+0x1000.
    heap_set_limit(uint16_t(first + 0x1000 + 3));
    EXPECT_EQ(call(0x4800, 4), dos_error_insufficient_memory);
    EXPECT_TRUE(carry());
    EXPECT_EQ(cpu().bx, 3);
    EXPECT_EQ(call(0x4800, 3), first + 0x1000);
    EXPECT_FALSE(carry());
}

TEST_F(DosTest, TerminateEndsTheProgramWithTheStatusInAl) {
    // Function 4Ch ends the process with AL as its exit status, so 0x4CFF exits with 255. Each
    // call runs in a death test's child.
    EXPECT_EXIT(call(0x4C07), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(call(0x4CFF), testing::ExitedWithCode(255), "");
}

// One read reported to the watcher: the file position where it began and the bytes it gave.
struct WatchedRead {
    int64_t position;
    std::string bytes;
};
std::vector<WatchedRead> watched_reads;

void watch(int64_t position, const uint8_t* bytes, size_t count) {
    watched_reads.push_back({position, std::string(bytes, bytes + count)});
}

TEST_F(DosTest, AWatcherSeesEveryReadThatGaveBytesWithWhereItBegan) {
    std::ofstream(path("data")) << "0123456789";
    char* name = machine_string(path("data"));
    uint16_t handle = call(0x3D00, 0, 0, name);
    auto buffer = heap_allocate(16);
    watched_reads.clear();
    dos_watch_reads(watch);
    call(0x3F00, handle, 4, buffer);
    // 16 are asked for but only 6 remain.
    call(0x3F00, handle, 16, buffer);  // the last 6
    call(0x3F00, handle, 16, buffer);  // nothing left: not seen
    // call leaves DX alone when given no DS:DX, so DX=2 with CX=0 and AL=0 seeks to offset 2 from
    // the start.
    cpu().dx = 2;
    call(0x4200, handle, 0);  // back to 2
    call(0x3F00, handle, 3, buffer);
    ASSERT_EQ(watched_reads.size(), 3u);
    EXPECT_EQ(watched_reads[0].position, 0);
    EXPECT_EQ(watched_reads[0].bytes, "0123");
    EXPECT_EQ(watched_reads[1].position, 4);
    EXPECT_EQ(watched_reads[1].bytes, "456789");
    EXPECT_EQ(watched_reads[2].position, 2);
    EXPECT_EQ(watched_reads[2].bytes, "234");
    dos_install();  // boot forgets the watcher
    call(0x3D00, 0, 0, name);
    // AX holds the handle from the open just made.
    call(0x3F00, uint16_t(cpu().ax), 4, buffer);
    EXPECT_EQ(watched_reads.size(), 3u);
}

}  // namespace

namespace {

// Ctrl+Break: closing the window, or SIGINT, SIGTERM or SIGHUP noted by the handler and acted on
// at the machine's next safe point. Each case runs in a death test's child.
class BreakTest : public testing::Test {
protected:
    // The fast style forks the child, which then runs the statement straight away, so the machine
    // booted here is inherited by each child.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        boot_test_machine();
    }
};

// The program's state when the break comes: graphics mode, the timer fast and its vector the
// program's own, a message waiting in standard output's buffer (a file, fully buffered).
void program_running(const std::string& output_path) {
    // Signal catching is turned on. Vector 8 is set to 1234:0100 and the divisor to 0x1000,
    // written low byte 0x00 then high byte 0x10. stdout goes to a file, fully buffered, so the
    // message stays in the buffer until something flushes it.
    host_signals_catch(true);
    vga_set_mode(video_mode_13h);
    cpu_write_vector(0x08, {0x1234, 0x0100});
    ports_out(0x40, 0x00);
    ports_out(0x40, 0x10);  // divisor 4096
    if (!std::freopen(output_path.c_str(), "w", stdout)) std::abort();
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    std::printf("Couldn't find a.fli\n");
}

// What the machine was put back to, seen by the exit hook, which then ends with the status.
void report_machine_and_exit(int status) {
    // The line goes to stderr for the death test's pattern. _Exit then ends at once, mapping
    // status 0 to 0 and any other to 3.
    Address timer = cpu_read_vector(0x08);
    std::fprintf(stderr, "status %d mode %02X divisor %u vector %04X:%04X", status, vga_mode(), pit_divisor(),
                 timer.segment, timer.offset);
    std::_Exit(status == 0 ? 0 : 3);
}

// Reads the whole file, or gives an empty string if it cannot be opened.
std::string file_text(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Runs each test once for each signal listed.
class SignalBreakTest : public BreakTest, public testing::WithParamInterface<int> {};

// Only "noted;" may reach stderr: the 3DAh read reaches a safe point that ends the process by the
// same signal before "went on". The output file then holds the buffered message, so stdout was
// flushed first.
TEST_P(SignalBreakTest, TheHandlerOnlyNotesItAndTheNextSafePointEndsTheProcessByItWithOutputWritten) {
    int signal_number = GetParam();
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            program_running(output);
            raise(signal_number);
            std::fprintf(stderr, "noted;");
            ports_in(0x3DA);
            std::fprintf(stderr, "went on");
        },
        testing::KilledBySignal(signal_number), "^noted;$");
    EXPECT_EQ(file_text(output), "Couldn't find a.fli\n");
}

// The status given to the hook is 128 plus the signal number. Mode, divisor and vector are already
// back to their boot values when it runs.
TEST_P(SignalBreakTest, SetsTheTextModeAndTheBiosTimerBackFirst) {
    int signal_number = GetParam();
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            program_running(output);
            exit_set_hook(report_machine_and_exit);
            raise(signal_number);
            cpu_safe_point();
        },
        testing::ExitedWithCode(3),
        "^status " + std::to_string(128 + signal_number) + " mode 03 divisor 65536 vector F000:FEA5$");
}

// With no safe point in between, the second raise kills the child before anything is printed.
TEST_P(SignalBreakTest, ASecondSignalBeforeTheSafePointEndsTheProcessAtOnce) {
    int signal_number = GetParam();
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            program_running(output);
            raise(signal_number);
            raise(signal_number);
            std::fprintf(stderr, "went on");
        },
        testing::KilledBySignal(signal_number), "^$");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBreakTest, testing::Values(SIGINT, SIGTERM, SIGHUP));

// exit_break(0) restores the machine and exits with status 0. Both children write the same path,
// and "w" truncates it, so the file checked afterwards is the second run's, written without a
// hook.
TEST_F(BreakTest, ClosingTheWindowPutsTheMachineBackAndEndsWithStatusZero) {
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            program_running(output);
            exit_set_hook(report_machine_and_exit);
            exit_break(0);
        },
        testing::ExitedWithCode(0), "^status 0 mode 03 divisor 65536 vector F000:FEA5$");
    EXPECT_EXIT(
        {
            program_running(output);
            exit_break(0);
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(file_text(output), "Couldn't find a.fli\n");
}

// As the program's own close_screen does it: the display back in text mode while the timer still
// runs fast, then the timer.
TEST_F(BreakTest, TheDisplayIsSetBackBeforeTheTimer) {
    // These are static so the lambda, which captures nothing, can reach them. The copy of the
    // recording front end differs only in recording the divisor when the window closes.
    static uint32_t divisor_at_close = 0;
    static FrontEnd noting_close = recording_front_end;
    // A divisor of 4096 at close means the display was put back while the timer still ran fast.
    noting_close.close_window = [] { divisor_at_close = pit_divisor(); };
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            machine_boot({ClockKind::simulated, &noting_close});
            program_running(output);
            exit_set_hook([](int) {
                std::fprintf(stderr, "divisor at close %u, after %u", divisor_at_close, pit_divisor());
                std::_Exit(0);
            });
            exit_break(0);
        },
        testing::ExitedWithCode(0), "^divisor at close 4096, after 65536$");
}

// Any timer tick that reaches the program's handler would show in stderr.
void printing_tick_handler() { std::fprintf(stderr, "tick;"); }

// A signal ends the program at the safe point where it is seen, before the timer interrupts due
// there: once Ctrl+C is pressed, the program's own timer handler runs no more.
TEST_F(BreakTest, ASignalIsActedOnBeforeTheTimerInterruptsDueWithIt) {
    // The clock moves 100 ms with no safe point, so the fast timer's ticks are left due. The
    // pattern "^noted;$" allows no "tick;", so the safe point acts on the signal before any of
    // them runs.
    std::string output = temporary_directory() + "/output";
    EXPECT_EXIT(
        {
            program_running(output);
            cpu_register_handler({0x1234, 0x0100}, printing_tick_handler);
            clock_advance(milliseconds(100));  // past the old rate's period under way, then 4096's
            raise(SIGINT);
            std::fprintf(stderr, "noted;");
            cpu_safe_point();
        },
        testing::KilledBySignal(SIGINT), "^noted;$");
}

// The machine of tests catches no signal: a signal there is the test runner's.
TEST_F(BreakTest, SignalsAreCaughtOnlyWhenTheMachineIsBootedToCatchThem) {
    // Even with catching turned on first, the machine booted with this configuration catches no
    // signal, so SIGTERM kills the child at once.
    EXPECT_EXIT(
        {
            host_signals_catch(true);
            machine_boot({ClockKind::simulated, &recording_front_end});
            raise(SIGTERM);
            std::fprintf(stderr, "went on");
        },
        testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
