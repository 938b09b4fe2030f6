/*
 * Applies a write to a PC modem control register to the DTR and RTS lines of the matching Linux
 * serial device, silently doing nothing for other ports.
 */
#include "platform/terminal/serial_ports.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace mv {
namespace {

// The device of the port whose modem control register is `port`, or nullptr.
const char* DeviceOfModemControlRegister(uint16_t port) {
  switch (port) {
    // The register sits at base plus 4, so 0x3FC selects /dev/ttyS0.
    case 0x3F8 + 4:
      return "/dev/ttyS0";
    case 0x2F8 + 4:
      return "/dev/ttyS1";
    case 0x3E8 + 4:
      return "/dev/ttyS2";
    case 0x2E8 + 4:
      return "/dev/ttyS3";
    default:
      return nullptr;
  }
}

}  // namespace

void WriteModemControlPort(uint16_t port, uint8_t value) {
  const char* device = DeviceOfModemControlRegister(port);
  if (device == nullptr) return;
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for carrier.
    fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) {
    // Other lines keep the state just read; value 0x01 raises DTR and drops RTS.
    lines = (value & 0x01) ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = (value & 0x02) ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    ioctl(fd, TIOCMSET, &lines);
  }
  close(fd);
}

}  // namespace mv
