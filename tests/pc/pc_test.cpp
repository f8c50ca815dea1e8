// The platform layer on the stand-in: gateway and DOS files, display and keyboard, ticker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "front_ends/recording/dos_controls.h"
#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/heap.h"
#include "machine/key_buffer.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "pc/display.h"
#include "pc/dos_file.h"
#include "pc/far_pointer.h"
#include "pc/gateway.h"
#include "pc/ticker.h"
#include "tests/support/test_machine.h"

namespace {

// Each test starts from a freshly booted machine, so the tests below rely on none of each other's
// clock, display or DOS state.
class PcTest : public testing::Test {
protected:
    void SetUp() override { boot_test_machine(); }
};

TEST(AddressTest, NormalizeExamples) {
    // Linear 0x20000 + 0x123 = 0x20123 splits into segment 0x2012 and the offset left over, 3,
    // which is below 16.
    EXPECT_EQ(normalize_pointer({0x2000, 0x0123}), (Address{0x2012, 0x0003}));
    // The even form rounds the linear address up first: 0x20123 becomes 0x20124, so the offset is
    // 4. An address that is already even, as on the next line, stays as it is.
    EXPECT_EQ(normalize_pointer_even({0x2000, 0x0123}), (Address{0x2012, 0x0004}));
    EXPECT_EQ(normalize_pointer_even({0x2000, 0x0124}), (Address{0x2012, 0x0004}));
    // Rounding FFFFh up to even reaches the byte above, in the next segment.
    EXPECT_EQ(normalize_pointer_even({0x2000, 0xFFFF}), (Address{0x3000, 0x0000}));
    // join_words takes the low word first and the high word second.
    EXPECT_EQ(join_words(0x5678, 0x1234), 0x12345678u);
    EXPECT_EQ(low_word(0x12345678u), 0x5678);
    EXPECT_EQ(high_word(0x12345678u), 0x1234);
}

TEST_F(PcTest, CallInterruptLoadsAndStoresTheRegistersAndReturnsTheFlags) {
    // The fields run ax, bx, cx, dx, si, di, ds, es. AH 0Fh asks INT 10h for the video mode, and
    // the same block serves as both input and output.
    RegisterBlock block{0x0F00, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777};
    uint16_t flags = call_interrupt(0x10, &block, &block);
    EXPECT_EQ(block.ax, 0x5003);  // 80 columns, mode 3
    EXPECT_EQ(block.cx, 0x2222);
    EXPECT_EQ(block.es, 0x7777);
    EXPECT_FALSE(flags & carry_flag);
    RegisterBlock bad{0x9900, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(call_interrupt(0x21, &bad, &bad) & carry_flag);
}

// A handler that notes the registers it was given and leaves each one changed its own way.
RegisterBlock registers_seen;
// It copies the registers before changing any of them, so registers_seen holds exactly what
// call_interrupt loaded.
void echoing_handler() {
    registers_seen = cpu();
    RegisterBlock& r = cpu();
    // All eight inputs differ, so their complements differ too. A register copied back from
    // another's slot therefore fails the check in the test.
    for (uint16_t* word : {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es}) *word = uint16_t(~*word);
    cpu_flags() |= carry_flag;
}

TEST_F(PcTest, CallInterruptPassesEveryRegisterInAndOutUncrossed) {
    // The handler sits at an address in the program's code segment, and vector 60h points there,
    // so call_interrupt reaches it through the vector table as it would any interrupt.
    cpu_register_handler({program_code_segment, 0x0300}, echoing_handler);
    cpu_write_vector(0x60, {program_code_segment, 0x0300});
    RegisterBlock in{0x1100, 0x2211, 0x3322, 0x4433, 0x5544, 0x6655, 0x7766, 0x8877};
    // The output block is separate and zeroed, so a register that call_interrupt never stored
    // cannot pass by having kept its input.
    RegisterBlock out{};
    uint16_t flags = call_interrupt(0x60, &in, &out);
    const char* names[] = {"ax", "bx", "cx", "dx", "si", "di", "ds", "es"};
    uint16_t given[] = {in.ax, in.bx, in.cx, in.dx, in.si, in.di, in.ds, in.es};
    uint16_t seen[] = {registers_seen.ax, registers_seen.bx, registers_seen.cx, registers_seen.dx,
                       registers_seen.si, registers_seen.di, registers_seen.ds, registers_seen.es};
    uint16_t back[] = {out.ax, out.bx, out.cx, out.dx, out.si, out.di, out.ds, out.es};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i], given[i]) << names[i] << " as the handler found it";
        EXPECT_EQ(back[i], uint16_t(~given[i])) << names[i] << " as the handler left it";
    }
    EXPECT_TRUE(flags & carry_flag);
}

class FileTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        // The buffer comes from the machine's heap so that far_address can name it to DOS.
        buffer = static_cast<uint8_t*>(heap_allocate(65'000));
    }
    std::string make_file(const std::string& name, size_t bytes) {
        std::string path = temporary_directory() + "/" + name;
        std::ofstream file(path, std::ios::binary);
        // The i / 251 term keeps the pattern from repeating every 256 bytes. A byte taken 256
        // bytes away differs by 1 or 2, so a piece placed at the wrong offset shows up.
        for (size_t i = 0; i < bytes; ++i) file.put(char(i * 7 + i / 251));
        return path;
    }
    uint8_t expected_byte(size_t i) { return uint8_t(i * 7 + i / 251); }
    uint8_t* buffer = nullptr;
};

// It holds the file's size, the count asked of file_transfer, the count it must return, and how
// many DOS read calls it may make.
struct TransferCase {
    size_t file_bytes;
    int32_t count;
    int32_t total;
    uint64_t calls;
};

class FileTransferTest : public FileTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(FileTransferTest, TransferInPiecesOfAtMost49152Bytes) {
    const TransferCase& c = GetParam();
    char* name = machine_string(make_file("f", c.file_bytes));
    uint16_t handle = file_open(name, open_read_only);
    ASSERT_NE(handle, 0);
    // Counting DOS reads before and after the transfer isolates the calls made by file_transfer
    // from those made by the open.
    uint64_t reads_before = dos_controls_call_count(dos_read);
    EXPECT_EQ(file_transfer(handle, far_address(buffer), c.count, dos_read), c.total);
    EXPECT_EQ(dos_controls_call_count(dos_read) - reads_before, c.calls);
    for (int32_t i = 0; i < c.total; ++i) ASSERT_EQ(buffer[i], expected_byte(size_t(i))) << i;
    file_close(handle);
}

// The cases are: exactly one piece takes one call; one byte more takes two; a short file stops
// after its first short read; asking past a 49,152-byte file takes a second call that returns
// nothing; a zero or negative count makes no call at all.
INSTANTIATE_TEST_SUITE_P(Counts, FileTransferTest,
                         testing::Values(TransferCase{49'152, 49'152, 49'152, 1}, TransferCase{49'153, 49'153, 49'153, 2},
                                         TransferCase{30'000, 65'000, 30'000, 1}, TransferCase{49'152, 60'000, 49'152, 2},
                                         TransferCase{100, 0, 0, 0}, TransferCase{100, -5, 0, 0}));

TEST_F(FileTest, ACarryOnTheSecondPieceGivesTheFirstPiece) {
    char* name = machine_string(make_file("f", 60'000));
    uint16_t handle = file_open(name, open_read_only);
    // The failure is set for the second DOS read. The first 49,152-byte piece has already arrived,
    // and its count is what file_transfer reports.
    dos_controls_fail_call(dos_read, 1, dos_error_access_denied);
    EXPECT_EQ(file_transfer(handle, far_address(buffer), 60'000, dos_read), 49'152);
}

TEST_F(FileTest, WriteThenSeekThenReadBack) {
    char* name = machine_string(temporary_directory() + "/w");
    uint16_t handle = file_create(name);
    ASSERT_NE(handle, 0);
    for (int i = 0; i < 50'000; ++i) buffer[i] = uint8_t(i);
    EXPECT_EQ(file_transfer(handle, far_address(buffer), 50'000, dos_write), 50'000);
    // A count of zero transfers nothing, and the next line checks that the file still holds the
    // full 50,000 bytes.
    EXPECT_EQ(file_transfer(handle, far_address(buffer), 0, dos_write), 0);
    EXPECT_EQ(std::filesystem::file_size(name), 50'000u);
    EXPECT_EQ(file_seek(handle, 0, seek_from_current), 50'000);
    EXPECT_EQ(file_seek(handle, 1000, seek_from_start), 1000);
    EXPECT_EQ(file_seek(handle, 10, seek_from_current), 1010);
    EXPECT_EQ(file_seek(handle, 0, seek_from_current), 1010);
    // From the end at 50,000, an offset of -2 lands on 49,998. That leaves two bytes, which is why
    // the read of 10 below returns 2.
    EXPECT_EQ(file_seek(handle, -2, seek_from_end), 49'998);
    EXPECT_EQ(file_transfer(handle, far_address(buffer + 100), 10, dos_read), 2);
    EXPECT_EQ(buffer[100], uint8_t(49'998));
    // A seek that would land before the start fails with -1.
    EXPECT_EQ(file_seek(handle, -1, seek_from_start), -1);
    file_close(handle);
    // A handle that has been closed no longer seeks.
    EXPECT_EQ(file_seek(handle, 0, seek_from_start), -1);
}

TEST_F(FileTest, OpenExistsRenameDeleteAndClose) {
    std::string dir = temporary_directory();
    char* missing = machine_string(dir + "/missing");
    char* a = machine_string(make_file("a", 3));
    char* b = machine_string(dir + "/b");
    EXPECT_EQ(file_open(missing, open_read_only), 0);
    // A directory opens no more than a missing file does.
    EXPECT_EQ(file_open(machine_string(dir), open_read_only), 0);
    EXPECT_EQ(file_exists(missing), 0);
    EXPECT_EQ(file_exists(a), 1);
    // file_exists opened nothing that was left open.
    EXPECT_EQ(dos_open_file_count(), 0);
    EXPECT_EQ(file_rename(a, b), 1);
    // The second rename fails because a is already gone.
    EXPECT_EQ(file_rename(a, b), 0);
    EXPECT_EQ(file_exists(b), 1);
    EXPECT_EQ(file_delete(b), 1);
    EXPECT_EQ(file_delete(b), 0);
    // 3Eh is the DOS close function. A handle of 0 means that none is open, so file_close_if_open
    // must not call DOS at all.
    uint64_t closes = dos_controls_call_count(0x3E);
    file_close_if_open(0);
    EXPECT_EQ(dos_controls_call_count(0x3E), closes);
}

TEST_F(PcTest, PollKeyTakesOneKeyAtATimeOldestFirst) {
    EXPECT_EQ(poll_key(), 0);
    key_buffer_push(key_code_escape);
    key_buffer_push(key_code_space);
    EXPECT_EQ(poll_key(), key_code_escape);
    EXPECT_EQ(key_buffer_waiting(), 1);
    EXPECT_EQ(poll_key(), key_code_space);
    EXPECT_EQ(poll_key(), 0);
    // A code of 0 still takes a place in the buffer.
    key_buffer_push(0);
    key_buffer_push(0x1E61);
    EXPECT_EQ(poll_key(), 0);  // a code of 0 is taken and looks like no key
    EXPECT_EQ(poll_key(), 0x1E61);
}

TEST_F(PcTest, VideoModeThirteenAndBack) {
    EXPECT_EQ(get_video_mode(), 0x03);
    set_video_mode(video_mode_13h);
    EXPECT_EQ(get_video_mode(), video_mode_13h);
    set_video_mode(0x03);
    EXPECT_EQ(get_video_mode(), 0x03);
}

// Port accesses cost a microsecond each, so the clock counts them; with interrupts off, no
// timer handler's accesses are among them.
int64_t port_accesses_during(void (*operation)()) {
    // With interrupts off, only the operation's own port accesses advance the clock.
    cpu_disable_interrupts();
    int64_t before = clock_now();
    operation();
    int64_t accesses = (clock_now() - before) / port_access_ns;
    cpu_enable_interrupts();
    return accesses;
}

// The payload is a global because port_accesses_during takes a function without arguments.
Bytes dac_payload;
void load_dac_payload() { load_color_chunk_to_dac(dac_payload.data(), dac_payload.data() + dac_payload.size()); }

TEST_F(PcTest, ColorChunksLoadEachEntryAtItsOwnIndex) {
    // The chunk holds 1 packet: skip 0, then a count byte of 0, which stands for 256 entries and
    // 768 colour bytes. It costs 1024 accesses, 4 for each entry: an index write and three colour
    // writes.
    dac_payload = {1, 0, 0, 0};
    for (int i = 0; i < 768; ++i) dac_payload.push_back(uint8_t(i % 64));
    EXPECT_EQ(port_accesses_during(load_dac_payload), 1024);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(vga_dac()[i], i % 64);

    // The boot clears what the first payload loaded. Every entry the second payload skips is
    // therefore expected to read 0.
    boot_test_machine();
    // There are 2 packets. The first skips 2 and sets entry 2. The second skips 3 more, to entry
    // 6, and sets entries 6 and 7. That is 3 entries at 4 accesses each, 12 in all.
    dac_payload = {2, 0, 2, 1, 10, 11, 12, 3, 2, 20, 21, 22, 23, 24, 25};
    EXPECT_EQ(port_accesses_during(load_dac_payload), 12);
    for (int entry = 0; entry < 256; ++entry) {
        Bytes want(3, 0);
        if (entry == 2) want = {10, 11, 12};
        if (entry == 6) want = {20, 21, 22};
        if (entry == 7) want = {23, 24, 25};
        EXPECT_EQ(Bytes(vga_dac() + 3 * entry, vga_dac() + 3 * entry + 3), want) << entry;
    }

    // With zero packets, the bytes that follow are never read.
    dac_payload = {0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(port_accesses_during(load_dac_payload), 0);
    dac_payload = {1, 0, 250, 10};  // entries past 255 dropped, payload cut short
    for (int i = 0; i < 29; ++i) dac_payload.push_back(9);
    // Entries 250 to 255 are the six that fit. The 29 bytes could have held 9 entries, so here the
    // top of the table is what limits the count.
    EXPECT_EQ(port_accesses_during(load_dac_payload), 6 * 4);
}

TEST_F(PcTest, DacRangeWrapsAfter255AndACountOfZeroWritesNothing) {
    Bytes table(30);
    for (size_t i = 0; i < 30; ++i) table[i] = uint8_t(i + 1);
    // Six entries, 250 to 255, take bytes 1 to 18. The range then wraps to entries 0 to 3, which
    // take bytes 19 to 30, and entry 4 stays 0.
    set_dac_range(250, 10, table.data());
    EXPECT_EQ(vga_dac()[250 * 3], 1);
    EXPECT_EQ(vga_dac()[255 * 3 + 2], 18);
    EXPECT_EQ(vga_dac()[0], 19);
    EXPECT_EQ(vga_dac()[3 * 3 + 2], 30);
    EXPECT_EQ(vga_dac()[4 * 3], 0);
    int64_t before = clock_now();
    set_dac_range(0, 0, table.data());
    // A count of zero costs no time, so no port was touched.
    EXPECT_EQ(clock_now(), before);
    set_dac_color0_grey(63);
    EXPECT_EQ(Bytes(vga_dac(), vga_dac() + 3), (Bytes{63, 63, 63}));
}

TEST_F(PcTest, RetraceWaits) {
    // Interrupts stay off so that no timer handler's port accesses move the clock between the
    // steps below.
    cpu_disable_interrupts();
    // The clock moves 5 µs into retrace 10.
    clock_advance(vga_retrace_start_time(10) + 5'000 - clock_now());
    EXPECT_EQ(port_accesses_during(await_retrace), 1);  // already under way
    // port_accesses_during turned interrupts back on, so they go off again for the waits that
    // follow.
    cpu_disable_interrupts();
    await_retrace_end();
    EXPECT_EQ(clock_now(), vga_retrace_start_time(11) + port_access_ns);
    // The clock moves past the end of retrace 11.
    clock_advance(retrace_pulse_ns);
    await_retrace_end();
    await_retrace();
    // One read found no retrace and slept until the next began; the other found it.
    EXPECT_EQ(clock_now(), vga_retrace_start_time(12) + 2 * port_access_ns);
    EXPECT_EQ(read_display_status() & 0x08, 0x08);
}

// The ticker.
void deliver_ticks(int n) {
    for (int i = 0; i < n; ++i) {
        // Moving the clock to the PIT's next interrupt makes the tick due, and the safe point lets
        // it run. Each pass of the loop delivers exactly one tick.
        clock_advance(pit_next_interrupt_time() - clock_now());
        cpu_safe_point();
    }
}

class TickerTest : public PcTest {
protected:
    // The previous handler advances the BIOS tick count, so that count shows how often the ticker
    // handed a tick on.
    uint32_t previous_handler_turns() { return bios_tick_count(); }
};

TEST_F(TickerTest, ReadsZeroBeforeInstallAndCountsEveryTickAfter) {
    EXPECT_EQ(ticker_read(), 0u);
    deliver_ticks(3);
    // Ticks before installing are not counted.
    EXPECT_EQ(ticker_read(), 0u);
    ticker_install();
    deliver_ticks(10);
    EXPECT_EQ(ticker_read(), 10u);
}

TEST_F(TickerTest, PreviousHandlerGetsEverySecondTickUntilAcceleratedThenEveryFourth) {
    ticker_install();
    deliver_ticks(10);
    // Of 10 ticks, every second one goes on, which gives 5.
    EXPECT_EQ(previous_handler_turns(), 5u);
    EXPECT_EQ(pic_end_of_interrupt_count(), 10u);  // one a tick, from one handler or the other

    ticker_accelerate();
    // 0x4242 is 16,962, the divisor behind the 70.344-a-second rate tested below.
    EXPECT_EQ(pit_divisor(), 0x4242u);
    deliver_ticks(1);  // the period under way at the old rate
    uint32_t turns = previous_handler_turns();
    uint64_t acknowledged = pic_end_of_interrupt_count();
    deliver_ticks(4000);
    EXPECT_EQ(previous_handler_turns() - turns, 1000u);
    EXPECT_EQ(pic_end_of_interrupt_count() - acknowledged, 4000u);
    // The count is 10 ticks before acceleration, 1 at the old rate, and 4,000 after, which makes
    // 4,011.
    EXPECT_EQ(ticker_read(), 4011u);
}

TEST_F(TickerTest, RunsAt70Point344TicksASecondOnceAccelerated) {
    ticker_install();
    ticker_accelerate();
    // As before, the period already under way at the old rate ends first, so the 100 s below run
    // wholly at the new divisor.
    deliver_ticks(1);
    uint32_t start = ticker_read();
    clock_advance(seconds(100));
    cpu_safe_point();
    EXPECT_EQ(ticker_read() - start, 7034u);  // 100 s * 1,193,182 / 16,962
}

TEST_F(TickerTest, RestoreBringsBackTheVectorAndDivisorFFFFAndTheCountStops) {
    Address before = cpu_read_vector(0x08);
    ticker_install();
    ticker_accelerate();
    deliver_ticks(7);
    ticker_restore();
    EXPECT_EQ(cpu_read_vector(0x08), before);
    EXPECT_EQ(pit_divisor(), 0xFFFFu);
    uint32_t stopped = ticker_read();
    uint32_t bios = bios_tick_count();
    deliver_ticks(5);
    EXPECT_EQ(ticker_read(), stopped);
    // Once restored, the BIOS count advances on every tick, no longer on every second one.
    EXPECT_EQ(bios_tick_count(), bios + 5);
}

TEST_F(TickerTest, AReadAcrossTheLowWordRunningOverIsConsistent) {
    // The count starts at 0xFFFE, so one tick brings the low word to its top.
    ticker_reset(0xFFFE);
    ticker_install();
    ticker_accelerate();
    deliver_ticks(1);
    EXPECT_EQ(ticker_read(), 0xFFFFu);
    // The tick that runs the low word over falls due while interrupts are enabled: the reading
    // is 0xFFFF or 0x10000, never the high word of one and the low word of the other.
    clock_advance(pit_next_interrupt_time() - clock_now());
    uint32_t across = ticker_read();
    EXPECT_TRUE(across == 0xFFFFu || across == 0x10000u) << std::hex << "read 0x" << across;
    // By this reading, the tick that was due has been counted.
    EXPECT_EQ(ticker_read(), 0x10000u);
    // A reading while the tick is due: the tick comes after the reading, never between halves.
    clock_advance(pit_next_interrupt_time() - clock_now());
    cpu_disable_interrupts();
    // The reading leaves interrupts off, just as it found them.
    EXPECT_EQ(ticker_read(), 0x10000u);
    EXPECT_FALSE(cpu_interrupts_enabled());
    cpu_enable_interrupts();
    // Once interrupts are back on, the tick that waited has been counted by the next reading.
    EXPECT_EQ(ticker_read(), 0x10001u);
}

}  // namespace
