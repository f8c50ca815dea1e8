/*
 * The recording state is cleared before the boot, and the DOS controls are put in place after it.
 */
#include "front_ends/recording/test_boot.h"

#include "front_ends/recording/dos_controls.h"
#include "front_ends/recording/recording_front_end.h"

void test_boot_machine(ClockKind clock, const FrontEnd* front_end) {
    recording_front_end_reset();
    machine_boot({clock, front_end});
    dos_controls_install();
}
