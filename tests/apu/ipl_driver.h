// Acting as the S-CPU against the IPL boot ROM's upload protocol.
#pragma once

#include <cstdint>
#include <vector>

#include "apu_test_util.h"

// Steps until output port `port` shows `value`; false after `limit` clocks.
bool ipl_wait_port(TestApu& t, int port, uint8_t value, uint64_t limit = 200000);
// Uploads `bytes` to `dest` and starts the program at `start`, as the S-CPU
// does through the four ports. False when the ROM stops answering.
bool ipl_upload_and_run(TestApu& t, uint16_t dest, const std::vector<uint8_t>& bytes, uint16_t start);
