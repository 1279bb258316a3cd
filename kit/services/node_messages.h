// Messages that other nodes leave for this one: NODE<n>.RA in the board's
// node-file directory (else its system directory), shown to the caller after
// every clear screen and then erased. Other callers wrote the text, so it
// may colour and use information codes but never run, show files or hang up.
#pragma once

struct NodeMessagesState {
  bool Showing = false;  // a clear inside a shown message must not show the file again
};

extern NodeMessagesState NodeMessages;

void ResetNodeMessages();

// Shows and erases the messages other nodes left for this one (multi-node
// boards, with this node's number known); nothing when there are none.
void ShowNodeMessages();
