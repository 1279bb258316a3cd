// The session's answers to what the output layer asks (TermHooks): its key
// queues, delay, language texts, display files, commands and node messages.
#pragma once

// Puts the session's procedures into every entry of TermHooks. At program
// load and in ResetKit; running it again changes nothing.
void InstallSessionHooks();
