// Weak stand-ins for interfaces whose implementations are being written
// alongside the start-up; removed when they are in the tree.
#include <string_view>

#include "kit/term/remote_sequences.h"

__attribute__((weak)) RemoteTerminalState Terminal;

#include "kit/term/text_device.h"

__attribute__((weak)) void InstallLocalOutput() {}
__attribute__((weak)) void InstallDoorDevice() {}
__attribute__((weak)) void RestoreLocalOutput() {}
__attribute__((weak)) void DoorClrScr() {}
__attribute__((weak)) void LoadLanguage() {}
__attribute__((weak)) void CloseLanguage() {}
