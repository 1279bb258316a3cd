// The search by name or handle, the prompt it shares with VIEW NFO, and the
// buffered walk through USERS.BBS that the search and the information
// screen both use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "door/user_file.h"
#include "util/pstring.h"

struct SearchState {
  String SearchText;  // the text typed at the prompt, at most 40 characters
};

extern SearchState Search;

void ResetSearch();

// Records read ahead per block: a walk through the user file costs one read
// per block, not one per record.
constexpr int kScanBlockRecords = 64;

// A block of records, read ahead for a walk in file order: whole records of
// USERS.BBS, or of another base only the names and handles, the rest read
// for a user that matches.
struct RecordScanState {
  std::int32_t First = 0;  // record number of the block's first record
  std::int32_t Count = 0;  // whole records in the block; 0: nothing held
  bool Whole = false;      // the block holds whole records, not just names
  std::array<std::uint8_t, kScanBlockRecords * kUserRecordSize> Bytes{};
};

extern RecordScanState RecordScan;

// Forgets the block, so that the next ScanNames reads the file afresh.
void ResetRecordScan();

// The image in the block whose Name and Handle are record r's, reading the
// next block when r lies outside it; nullptr at the end of the file: r is
// not a whole record (a trailing partial record never is). Valid until the
// next ScanNames.
const std::uint8_t* ScanNames(std::int32_t r);

// Puts the whole record r into slot n (1 to 11): from the block when it
// holds whole records, else read from the base. False at the end of the
// file, or where the base has lost the record since.
bool ScanRecord(std::int32_t r, int n);

// Draws the prompt (view mode for VIEW NFO, else the search's), reads
// SearchText with the line editor and returns true when it is empty.
bool PromptInput(bool viewMode);

// True when text occurs in field as consecutive characters, both folded
// with UpperChar.
bool MatchText(std::string_view text, std::string_view field);

// Lists the users whose name (or handle, when UseHandles says so) contains
// SearchText, eleven to a screen.
void SearchList();

// "[NOT FOUND]" blinking on row 21.
void ShowNotFound();
