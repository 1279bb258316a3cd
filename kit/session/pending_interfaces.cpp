// Weak stand-ins for interfaces whose implementations are being written
// alongside the start-up; removed when they are in the tree.
#include <string_view>

#include "kit/term/remote_sequences.h"

__attribute__((weak)) RemoteTerminalState Terminal;
