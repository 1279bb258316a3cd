// The serial-driver service of the host layer: a FOSSIL-style driver.
//
// The kit reaches the caller only through these calls, with the same results
// and status bits a FOSSIL driver gives. Port p is COM(p+1). Which connection
// stands behind a port is the driver's own setting (see link_setting.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

namespace link_status {
constexpr std::uint16_t kCarrier = 0x0080;      // carrier detect
constexpr std::uint16_t kDataWaiting = 0x0100;  // a received byte is waiting
constexpr std::uint16_t kOutputEmpty = 0x4000;  // the transmit buffer is empty
}  // namespace link_status

constexpr std::uint16_t kFossilSignature = 0x1954;  // Init's answer when a driver is there

class Link {
 public:
  virtual ~Link() = default;
  // Opens the port; returns kFossilSignature when it could be opened.
  virtual std::uint16_t Init(std::uint16_t port) = 0;
  virtual void Deinit(std::uint16_t port) = 0;
  virtual std::uint16_t Status(std::uint16_t port) = 0;
  // Queues bytes in the transmit buffer, waiting for room only when it is full.
  virtual void Send(std::uint16_t port, const std::uint8_t* bytes, std::size_t n) = 0;
  // Takes one received byte; waits for one when none is waiting.
  virtual std::uint8_t Receive(std::uint16_t port) = 0;
  virtual void SetDtr(std::uint16_t port, bool on) = 0;
  virtual void Purge(std::uint16_t port) = 0;  // discards unsent output
  virtual void Break(std::uint16_t port, bool on) = 0;
  // Hands what the transmit buffer holds to the connection without waiting
  // for a slow peer; called before every wait (the buffer also leaves by
  // itself in blocks).
  virtual void Flush(std::uint16_t port) = 0;
  // Bytes sent that the line has not taken yet: what the transmit buffer
  // holds plus what waits in the connection's own queue (the kernel's output
  // queue of a serial device or terminal, a socket's unsent and unacknowledged
  // bytes). A driver that cannot tell the second counts only the first.
  virtual std::size_t QueuedOutput(std::uint16_t port) {
    (void)port;
    return 0;
  }
  // The descriptor on which the caller's hanging up shows while another
  // program has the connection (it is watched, never read), whether or not
  // the port is open; -1 when there is none to watch.
  virtual int HangupDescriptor(std::uint16_t port) {
    (void)port;
    return -1;
  }
  // Why the last Init of the port did not open its connection, as a
  // sentence goes on ("connecting to 127.0.0.1 port 1: connection
  // refused"); empty when it opened or the driver cannot tell.
  virtual std::string OpenProblem(std::uint16_t port) {
    (void)port;
    return {};
  }
};

Link& CurrentLink();
Link* SetLink(Link* l);  // nullptr restores the Linux driver; returns the previous
Link& LinuxLink();

class ScopedLink {
 public:
  explicit ScopedLink(Link& l) : prev_(SetLink(&l)) {}
  ~ScopedLink() { SetLink(prev_); }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;

 private:
  Link* prev_;
};

}  // namespace host
