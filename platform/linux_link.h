// What start-up may ask the Linux serial driver before it opens a port.
#pragma once

#include <cstdint>

namespace host {

// True when the connection set for the port (FOSSIL_COM<port+1>, "stdio" when
// unset) is the program's own standard input and output, so the local console
// must not draw on that terminal. False for port 255.
bool LinkUsesStdio(std::uint16_t port);

// What start-up may ask of a descriptor a board says it left open: whether
// it is open at all, and whether it is a socket (fstat).
bool DescriptorIsOpen(int fd);
bool DescriptorIsSocket(int fd);

// True when descriptor fd is the connection set for the port: the same open
// file as the descriptor of "fd:N", the device of a device path, or, for
// stdio, standard input or output. False for port 255, a setting that names
// nothing and a descriptor that is not open.
bool LinkUsesDescriptor(std::uint16_t port, int fd);

}  // namespace host
