#include "machine/test_boot.h"

#include "machine/dos_controls.h"
#include "machine/recording_front_end.h"

void machine_boot_for_tests(ClockKind clock, const FrontEnd* front_end) {
    recording_reset();
    machine_boot({clock, front_end});
    dos_controls_install();
}
