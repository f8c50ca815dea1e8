// The keyboard and the BIOS's keyboard: codes as a PC keyboard sends them, through IRQ1 and port
// 60h to the BIOS's handler, which keeps the shift and lock state in the BIOS data area and puts
// key codes in the buffer as interrupt 16h functions 00h and 01h report them, by the published
// BIOS tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front_ends/recording/recording_front_end.h"
#include "machine/bios_keyboard.h"
#include "machine/bios_keys.h"
#include "machine/cpu.h"
#include "machine/key_buffer.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

using Codes = std::vector<uint8_t>;
using Keys = std::vector<uint16_t>;

constexpr uint8_t left_shift = 0x2A, right_shift = 0x36, ctrl = 0x1D, alt = 0x38, caps_lock = 0x3A, num_lock = 0x45;
constexpr uint8_t extended = 0xE0;

// A key pressed and let go, with the shifts given held around it (their make codes; after E0h
// for an extended key, as the keyboard sends it).
Codes press(uint8_t make_code, bool extended_key = false, Codes held = {}) {
    Codes codes = held;
    if (extended_key) codes.push_back(extended);
    codes.push_back(make_code);
    if (extended_key) codes.push_back(extended);
    codes.push_back(uint8_t(make_code | 0x80));
    for (auto shift = held.rbegin(); shift != held.rend(); ++shift) codes.push_back(uint8_t(*shift | 0x80));
    return codes;
}

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override { boot_test_machine(); }
    // The codes sent and delivered, as a safe point with interrupts enabled delivers them; then
    // every key code the BIOS put in the buffer, taken out.
    Keys keys_after(const Codes& codes) {
        EXPECT_TRUE(keyboard_send(codes));
        cpu_enable_interrupts();
        Keys keys;
        while (!key_buffer_empty()) keys.push_back(key_buffer_take());
        return keys;
    }
    // Sends codes too many for the keyboard's buffer in pieces.
    Keys keys_after_all(const Codes& codes) {
        Keys keys;
        for (size_t at = 0; at < codes.size(); at += keyboard_buffer_codes) {
            size_t end = std::min(at + keyboard_buffer_codes, codes.size());
            Keys more = keys_after(Codes(codes.begin() + long(at), codes.begin() + long(end)));
            keys.insert(keys.end(), more.begin(), more.end());
        }
        return keys;
    }
    uint8_t shift_flags() { return *memory_at({0x0040, 0x0017}); }
    uint8_t held_flags() { return *memory_at({0x0040, 0x0018}); }
};

// The published codes of functions 00h and 01h (0 where they report none), a sample of every row
// of the keyboard, each pressed plain, with Shift, with Ctrl and with Alt. Alt with one of the
// keypad's digits composes that character, given as Alt goes up.
struct Published {
    const char* key;
    uint8_t make_code;
    bool extended;
    uint16_t plain, shift, ctrl, alt;
};

const Published published[] = {
    {"Esc", 0x01, false, 0x011B, 0x011B, 0x011B, 0},
    {"1 !", 0x02, false, 0x0231, 0x0221, 0, 0x7800},
    {"2 @", 0x03, false, 0x0332, 0x0340, 0x0300, 0x7900},
    {"6 ^", 0x07, false, 0x0736, 0x075E, 0x071E, 0x7D00},
    {"0 )", 0x0B, false, 0x0B30, 0x0B29, 0, 0x8100},
    {"- _", 0x0C, false, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"= +", 0x0D, false, 0x0D3D, 0x0D2B, 0, 0x8300},
    {"Backspace", 0x0E, false, 0x0E08, 0x0E08, 0x0E7F, 0},
    {"Tab", 0x0F, false, 0x0F09, 0x0F00, 0, 0},
    {"Q", 0x10, false, 0x1071, 0x1051, 0x1011, 0x1000},
    {"P", 0x19, false, 0x1970, 0x1950, 0x1910, 0x1900},
    {"[ {", 0x1A, false, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {"] }", 0x1B, false, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {"Enter", 0x1C, false, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {"A", 0x1E, false, 0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {"L", 0x26, false, 0x266C, 0x264C, 0x260C, 0x2600},
    {"; :", 0x27, false, 0x273B, 0x273A, 0, 0},
    {"' \"", 0x28, false, 0x2827, 0x2822, 0, 0},
    {"` ~", 0x29, false, 0x2960, 0x297E, 0, 0},
    {"\\ |", 0x2B, false, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {"Z", 0x2C, false, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {"M", 0x32, false, 0x326D, 0x324D, 0x320D, 0x3200},
    {", <", 0x33, false, 0x332C, 0x333C, 0, 0},
    {"/ ?", 0x35, false, 0x352F, 0x353F, 0, 0},
    {"space", 0x39, false, 0x3920, 0x3920, 0x3920, 0x3920},
    {"F1", 0x3B, false, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F5", 0x3F, false, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F10", 0x44, false, 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x57, false, 0, 0, 0, 0},
    {"F12", 0x58, false, 0, 0, 0, 0},
    {"keypad 7 Home", 0x47, false, 0x4700, 0x4737, 0x7700, 0x0007},
    {"keypad 8 Up", 0x48, false, 0x4800, 0x4838, 0, 0x0008},
    {"keypad 9 PgUp", 0x49, false, 0x4900, 0x4939, 0x8400, 0x0009},
    {"keypad 4 Left", 0x4B, false, 0x4B00, 0x4B34, 0x7300, 0x0004},
    {"keypad 5", 0x4C, false, 0, 0x4C35, 0, 0x0005},
    {"keypad 3 PgDn", 0x51, false, 0x5100, 0x5133, 0x7600, 0x0003},
    {"keypad 0 Ins", 0x52, false, 0x5200, 0x5230, 0, 0},
    {"keypad . Del", 0x53, false, 0x5300, 0x532E, 0, 0},
    {"keypad *", 0x37, false, 0x372A, 0x372A, 0, 0},
    {"keypad -", 0x4A, false, 0x4A2D, 0x4A2D, 0, 0},
    {"keypad +", 0x4E, false, 0x4E2B, 0x4E2B, 0, 0},
    {"keypad Enter", 0x1C, true, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {"keypad /", 0x35, true, 0x352F, 0x352F, 0, 0},
    {"Insert", 0x52, true, 0x5200, 0x5200, 0, 0},
    {"Delete", 0x53, true, 0x5300, 0x5300, 0, 0},
    {"Home", 0x47, true, 0x4700, 0x4700, 0x7700, 0},
    {"End", 0x4F, true, 0x4F00, 0x4F00, 0x7500, 0},
    {"Page Up", 0x49, true, 0x4900, 0x4900, 0x8400, 0},
    {"Page Down", 0x51, true, 0x5100, 0x5100, 0x7600, 0},
    {"Up", 0x48, true, 0x4800, 0x4800, 0, 0},
    {"Left", 0x4B, true, 0x4B00, 0x4B00, 0x7300, 0},
    {"Right", 0x4D, true, 0x4D00, 0x4D00, 0x7400, 0},
    {"Down", 0x50, true, 0x5000, 0x5000, 0, 0},
};

Keys reported(uint16_t code) { return code ? Keys{code} : Keys{}; }

TEST_F(KeyboardTest, EveryRowOfTheKeyboardInEveryStateGivesThePublishedCode) {
    struct State {
        const char* name;
        Codes held;
        uint16_t Published::*code;
    };
    const State states[] = {{"plain", {}, &Published::plain},
                            {"Shift", {left_shift}, &Published::shift},
                            {"right Shift", {right_shift}, &Published::shift},
                            {"Ctrl", {ctrl}, &Published::ctrl},
                            {"Alt", {alt}, &Published::alt}};
    for (const Published& key : published)
        for (const State& state : states)
            EXPECT_EQ(keys_after(press(key.make_code, key.extended, state.held)), reported(key.*state.code))
                << key.key << ", " << state.name;
    EXPECT_EQ(shift_flags(), 0x00);
}

// Caps Lock turns Shift round on the letters alone, Num Lock on the keypad's digits alone; Ctrl
// and Alt are as without them, and the 101-key keyboard's own cursor keys are never digits.
TEST_F(KeyboardTest, CapsLockTurnsShiftRoundOnLettersAndNumLockOnTheKeypadsDigits) {
    struct Case {
        const char* what;
        Codes codes;
        Keys keys;
    };
    const Case cases[] = {
        {"Caps Lock: a", press(0x1E), {0x1E41}},
        {"Caps Lock: Shift+a", press(0x1E, false, {left_shift}), {0x1E61}},
        {"Caps Lock: Ctrl+a", press(0x1E, false, {ctrl}), {0x1E01}},
        {"Caps Lock: 1", press(0x02), {0x0231}},
        {"Caps Lock: [", press(0x1A), {0x1A5B}},
        {"Caps Lock: keypad 8", press(0x48), {0x4800}},
    };
    keys_after(press(caps_lock));
    for (const Case& c : cases) EXPECT_EQ(keys_after(c.codes), c.keys) << c.what;
    keys_after(press(caps_lock));
    keys_after(press(num_lock));
    const Case num_cases[] = {
        {"Num Lock: keypad 8", press(0x48), {0x4838}},
        {"Num Lock: Shift+keypad 8", press(0x48, false, {left_shift}), {0x4800}},
        {"Num Lock: keypad 5", press(0x4C), {0x4C35}},
        {"Num Lock: keypad .", press(0x53), {0x532E}},
        {"Num Lock: Ctrl+keypad 7", press(0x47, false, {ctrl}), {0x7700}},
        {"Num Lock: keypad -", press(0x4A), {0x4A2D}},
        {"Num Lock: Up", press(0x48, true), {0x4800}},
        {"Num Lock: a", press(0x1E), {0x1E61}},
    };
    for (const Case& c : num_cases) EXPECT_EQ(keys_after(c.codes), c.keys) << c.what;
}

// What only the enhanced functions 10h and 11h report never reaches the buffer.
TEST_F(KeyboardTest, CombinationsThatOnlyTheEnhancedFunctionsReportNeverReachTheBuffer) {
    const std::pair<const char*, Codes> cases[] = {
        {"Alt+Esc", press(0x01, false, {alt})},         {"F11", press(0x57)},
        {"Shift+F12", press(0x58, false, {left_shift})}, {"Ctrl+Tab", press(0x0F, false, {ctrl})},
        {"Alt+Tab", press(0x0F, false, {alt})},         {"Alt+Backspace", press(0x0E, false, {alt})},
        {"Alt+Enter", press(0x1C, false, {alt})},       {"Alt+[", press(0x1A, false, {alt})},
        {"Ctrl+1", press(0x02, false, {ctrl})},         {"Ctrl+Up", press(0x48, true, {ctrl})},
        {"Alt+Home", press(0x47, true, {alt})},         {"Ctrl+keypad *", press(0x37, false, {ctrl})},
        {"keypad 5", press(0x4C)},                      {"Alt+keypad /", press(0x35, true, {alt})},
    };
    for (const auto& [what, codes] : cases) EXPECT_EQ(keys_after(codes), Keys{}) << what;
    EXPECT_EQ(shift_flags(), 0x00);
}

// 0040:0017 and 0040:0018 as a PC keeps them: each Shift on its own bit, Ctrl and Alt held while
// either of a pair is, a lock changed once a press however long its key repeats.
TEST_F(KeyboardTest, ShiftAndLockStateIsKeptInTheBiosDataArea) {
    struct Step {
        const char* what;
        Codes codes;
        uint8_t shift_flags, held_flags;
    };
    const Step steps[] = {
        {"left Shift down", {left_shift}, 0x02, 0x00},
        {"right Shift down", {right_shift}, 0x03, 0x00},
        {"left Shift up", {left_shift | 0x80}, 0x01, 0x00},
        {"right Shift up", {right_shift | 0x80}, 0x00, 0x00},
        {"right Ctrl down", {extended, ctrl}, 0x04, 0x00},
        {"left Ctrl down", {ctrl}, 0x04, 0x01},
        {"right Ctrl up", {extended, ctrl | 0x80}, 0x04, 0x01},
        {"left Ctrl up", {ctrl | 0x80}, 0x00, 0x00},
        {"right Alt down and up", {extended, alt, extended, alt | 0x80}, 0x00, 0x00},
        {"left Alt down", {alt}, 0x08, 0x02},
        {"left Alt up", {alt | 0x80}, 0x00, 0x00},
        {"Caps Lock down, repeating", {caps_lock, caps_lock, caps_lock}, 0x40, 0x40},
        {"Caps Lock up", {caps_lock | 0x80}, 0x40, 0x00},
        {"Num Lock pressed", {num_lock, num_lock | 0x80}, 0x60, 0x00},
        {"Caps Lock pressed again", {caps_lock, caps_lock | 0x80}, 0x20, 0x00},
        {"Scroll Lock pressed", {0x46, 0xC6}, 0x30, 0x00},
        {"Insert down", {extended, 0x52}, 0xB0, 0x80},
        {"Insert up", {extended, 0xD2}, 0xB0, 0x00},
        {"the 101-key keyboard's own Shifts around an extended key",
         {extended, left_shift, extended, 0x4B, extended, 0xCB, extended, left_shift | 0x80}, 0xB0, 0x00},
    };
    for (const Step& step : steps) {
        keys_after(step.codes);
        EXPECT_EQ(shift_flags(), step.shift_flags) << step.what;
        EXPECT_EQ(held_flags(), step.held_flags) << step.what;
    }
    EXPECT_EQ(bios_keyboard_shift_flags(), 0xB0);
}

// As a PC's BIOS does: Alt held, the keypad's digits type a number, and Alt let go gives it as a
// character with scan code 0. Another key while Alt is held starts the number again; a number
// that comes to 0 (256 among them) gives nothing; the cursor keys of the 101-key keyboard are not
// the keypad.
TEST_F(KeyboardTest, AltWithTheKeypadsDigitsComposesACharacter) {
    struct Case {
        const char* what;
        Codes codes;
        Keys keys;
    };
    auto typed = [](const Codes& keys) {
        Codes codes{alt};
        for (uint8_t code : keys) codes.push_back(code);
        codes.push_back(alt | 0x80);
        return codes;
    };
    const Case cases[] = {
        {"65", typed({0x4D, 0xCD, 0x4C, 0xCC}), {0x0041}},
        {"0 2 7", typed({0x52, 0xD2, 0x50, 0xD0, 0x47, 0xC7}), {0x001B}},
        {"2 5 5", typed({0x50, 0xD0, 0x4C, 0xCC, 0x4C, 0xCC}), {0x00FF}},
        {"2 5 6", typed({0x50, 0xD0, 0x4C, 0xCC, 0x4D, 0xCD}), {}},
        {"6, X, 5", typed({0x4D, 0xCD, 0x2D, 0xAD, 0x4C, 0xCC}), {0x2D00, 0x0005}},
        {"Home, End: the 101-key keyboard's own",
         typed({extended, 0x47, extended, 0xC7, extended, 0x4F, extended, 0xCF}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_after_all(c.codes), c.keys) << c.what;
    keys_after(press(num_lock));
    EXPECT_EQ(keys_after_all(typed({0x4D, 0xCD, 0x4C, 0xCC})), Keys{0x0041}) << "with Num Lock on";
}

// The codes wait in the keyboard until a safe point finds interrupts enabled; each then goes
// through IRQ1, is read from port 60h and ends with the end-of-interrupt.
TEST_F(KeyboardTest, CodesReachTheBiosAtASafePointWithInterruptsEnabledOneInterruptEach) {
    uint64_t ends_before = pic_end_of_interrupt_count();
    cpu_disable_interrupts();
    ASSERT_TRUE(keyboard_send(Codes{0x1E, 0x9E}));
    ports_in(0x61);
    EXPECT_TRUE(key_buffer_empty());
    EXPECT_EQ(keyboard_codes_waiting(), 2);
    cpu_enable_interrupts();
    EXPECT_EQ(keyboard_codes_waiting(), 0);
    EXPECT_EQ(pic_end_of_interrupt_count() - ends_before, 2u);
    EXPECT_EQ(ports_in(keyboard_data_port), 0x9E);  // the last code delivered
    ASSERT_EQ(key_buffer_waiting(), 1);
    EXPECT_EQ(key_buffer_take(), 0x1E61);
}

// The keyboard takes a key's codes whole or not at all; the BIOS's buffer of 15 keys loses the
// keys that find it full.
TEST_F(KeyboardTest, AFullKeyboardRefusesAKeyWholeAndAFullBufferLosesKeys) {
    cpu_disable_interrupts();
    for (int i = 0; i < keyboard_buffer_codes / 2; ++i) ASSERT_TRUE(keyboard_send(press(0x1E))) << i;
    EXPECT_FALSE(keyboard_send(press(0x30)));
    cpu_enable_interrupts();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(keyboard_send(press(0x30)));
        cpu_enable_interrupts();
    }
    Keys keys;
    while (!key_buffer_empty()) keys.push_back(key_buffer_take());
    Keys expected(keyboard_buffer_codes / 2, 0x1E61);
    expected.resize(key_buffer_keys, 0x3062);
    EXPECT_EQ(keys, expected);
}

// Function 00h waits for a key the keyboard sends later, and what it gives is seen by the watcher.
TEST_F(KeyboardTest, ReadKeyWaitsForTheKeyboardAndItsWatcherSeesTheKey) {
    static Keys watched;
    watched.clear();
    bios_keyboard_watch_reads([](uint16_t key_code) { watched.push_back(key_code); });
    recording_front_end_send_codes_at(milliseconds(300), press(0x1A, false, {ctrl}));
    cpu().ax = 0x0000;
    cpu_software_interrupt(0x16);
    EXPECT_EQ(cpu().ax, 0x1A1B);
    EXPECT_GE(clock_now(), milliseconds(300));
    EXPECT_LT(clock_now(), milliseconds(300) + milliseconds(15));
    EXPECT_EQ(watched, Keys{0x1A1B});
}

}  // namespace
