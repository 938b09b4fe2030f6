#pragma once

#include <cstdint>

namespace mv {

// A byte written to the modem control register of one of the four standard serial ports
// (base + 4 of 3F8h, 2F8h, 3E8h, 2E8h: COM1 to COM4) sets that port's DTR to bit 0 and RTS to
// bit 1, through the kernel's modem-control interface of /dev/ttyS0 to /dev/ttyS3. A port that is
// absent or cannot be opened is skipped, as an absent port ignores the write; any other I/O port
// is ignored.
void WriteModemControlPort(uint16_t port, uint8_t value);

}  // namespace mv
