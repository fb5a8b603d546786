/*
 * Plays the S-CPU's side of an upload by stepping the APU until the boot ROM echoes each port 0
 * write. The next byte waits for that echo, since writing early would overwrite ports the ROM has
 * yet to read. Any wait that runs out ends the upload with false.
 */
#include "ipl_driver.h"

bool ipl_wait_port(TestApu& t, int port, uint8_t value, uint64_t limit) {
    for (uint64_t i = 0; i < limit; i++) {
        if (t.apu->out_ports[port] == value) return true;
        apu_step(t.apu);
    }
    // The last step may have written the value, so the port is read once more.
    return t.apu->out_ports[port] == value;
}

bool ipl_upload_and_run(TestApu& t, uint16_t dest, const std::vector<uint8_t>& bytes, uint16_t start) {
    Apu* a = t.apu;
    if (!ipl_wait_port(t, 0, 0xAA) || !ipl_wait_port(t, 1, 0xBB)) return false;
    // Transfer command: address in ports 2-3, nonzero in port 1, $CC in port 0.
    apu_set_in_port(a, 2, static_cast<uint8_t>(dest));
    apu_set_in_port(a, 3, static_cast<uint8_t>(dest >> 8));
    apu_set_in_port(a, 1, 1);
    // Port 0 goes last: the ROM acts on it and expects the other three to be in place.
    apu_set_in_port(a, 0, 0xCC);
    if (!ipl_wait_port(t, 0, 0xCC)) return false;
    uint8_t index = 0;
    for (uint8_t b : bytes) {
        apu_set_in_port(a, 1, b);
        apu_set_in_port(a, 0, index);
        if (!ipl_wait_port(t, 0, index)) return false;
        index++;
    }
    // Jump command: the index moves on by 2, port 1 is 0.
    const uint8_t next = static_cast<uint8_t>(index + 1 == 0 ? index + 2 : index + 1);
    apu_set_in_port(a, 2, static_cast<uint8_t>(start));
    apu_set_in_port(a, 3, static_cast<uint8_t>(start >> 8));
    apu_set_in_port(a, 1, 0);
    apu_set_in_port(a, 0, next);
    return ipl_wait_port(t, 0, next);
}
