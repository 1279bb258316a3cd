// The inert defaults of the output layer's callbacks.
#include "kit/term/term_hooks.h"

namespace {

void Nothing() {}
bool NoKey() { return false; }
char ZeroKey() { return '\0'; }
// The first allowed key ends a wait for one of them at once; NUL when none is allowed.
char FirstAllowed(std::string_view allowed) { return allowed.empty() ? '\0' : allowed.front(); }
void Ignore(char) {}
void NoDelay(unsigned) {}
String NoText(std::uint16_t) { return {}; }
String NoName() { return {}; }
// The style is ignored, and a text shorter than eight characters comes back whole.
String DateAsGiven(std::string_view date, std::uint8_t) { return String(date.substr(0, 8)); }
String NoFlags(std::uint8_t) { return {}; }
String Zero(int) { return "0"; }
String ZeroCount() { return "0"; }
String NoGroup(std::string_view, std::uint16_t) { return {}; }
void NoFile(std::string_view) {}
void NoPage(std::uint8_t) {}

// Filled by position, in the member order of TermCallbacks; neighbours of one type, such as
// ShowFile and RunCommand, could be swapped without a compile error.
constexpr TermCallbacks kInert{
    NoKey, ZeroKey, FirstAllowed, Ignore, Nothing, NoDelay,
    NoText, NoName, DateAsGiven, NoFlags,
    Zero, ZeroCount, NoGroup,
    NoFile, NoFile,
    Nothing, NoPage,
};

}  // namespace

TermCallbacks TermHooks = kInert;

void ResetTermHooks() { TermHooks = kInert; }
