// Board fixtures for tests: a temporary directory with a node directory and
// a board directory written by the make_board tool, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fixture {

namespace fs = std::filesystem;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The tree's own copies of what real boards write (tests/data, with where
// each came from in its README); every test reads these.
inline std::string DataDir() { return std::string(DOLK_SOURCE_DIR) + "/tests/data"; }
inline std::string BoardFixtures() { return DataDir() + "/boards"; }
// The team's fixtures beside the project, when there: only compared with the
// tree's copies (tests/adapters/fixture_copies_test.cpp).
inline std::string SharedFixtures() { return std::string(DOLK_SOURCE_DIR) + "/../shared/fixtures"; }

// A temporary root holding node/ and board/, removed at the end.
struct TempBoard {
  std::string root, node, board;
  TempBoard() {
    std::string tmpl = (fs::temp_directory_path() / "dolk_board_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp";
    root = fs::canonical(tmpl).string();
    node = root + "/node";
    board = root + "/board";
    fs::create_directories(node);
    fs::create_directories(board);
  }
  ~TempBoard() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  // Runs make_board on the description; its exit status.
  int Make(const std::string& description) {
    WriteBytes(root + "/board.txt", description);
    std::string cmd = std::string(DOLK_BINARY_DIR) + "/make_board '" + root + "/board.txt' '" + node +
                      "' '" + board + "' 2>'" + root + "/make_board.err'";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

}  // namespace fixture
