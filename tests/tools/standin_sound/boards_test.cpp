// The board set: 50 boards of 20 x 20 cells, every brick kind used, a rising
// difficulty, explosive chains and indestructible walls, and every board clearable.
//
// Clearable, from the brick rules: the ball enters from below the field and
// moves only through empty cells; it can hit a brick that touches (side by
// side) a cell it can reach, or the space below row 19, or the space above
// row 0 once it can reach that space. A hit destroys one-hit bricks and, after
// enough hits, the multi-hit and glass bricks; a hardening brick (21) counts as
// cleared but becomes an indestructible wall; an explosive brick (8) explodes
// together with every non-empty cell among its eight neighbours, and the
// explosion goes on through neighbours that are explosive themselves, so
// explosions also remove indestructible bricks. A board is clearable when
// repeating this leaves no brick that counts (any code but 0 and 2).
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <set>

#include "tests/tools/standin_sound/format_readers.h"

namespace {

constexpr int N = 20;
using Board = std::array<int, N * N>;

Board board_at(const Bytes& set, int b) {
  Board out{};
  for (int i = 0; i < N * N; ++i)
    out[static_cast<std::size_t>(i)] = set[static_cast<std::size_t>(b * 400 + i)];
  return out;
}

int& cell(Board& g, int c, int r) { return g[static_cast<std::size_t>(r * N + c)]; }
int cell(const Board& g, int c, int r) { return g[static_cast<std::size_t>(r * N + c)]; }
bool counts(int code) { return code != 0 && code != 2; }

void explode_from(Board& g, int c0, int r0) {
  std::vector<std::pair<int, int>> queue{{c0, r0}};
  while (!queue.empty()) {
    const auto [c, r] = queue.back();
    queue.pop_back();
    if (cell(g, c, r) != 8) {
      cell(g, c, r) = 0;
      continue;
    }
    cell(g, c, r) = 0;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int nc = c + dc, nr = r + dr;
        if ((dc || dr) && nc >= 0 && nc < N && nr >= 0 && nr < N && cell(g, nc, nr) != 0) {
          if (cell(g, nc, nr) == 8)
            queue.push_back({nc, nr});
          else
            cell(g, nc, nr) = 0;
        }
      }
  }
}

// Plays the board out under the rules above; returns what is left.
Board play_out(Board g) {
  for (bool changed = true; changed;) {
    changed = false;
    // Cells the ball can reach: empty cells connected to the space below.
    std::array<bool, N * N> reach{};
    std::vector<std::pair<int, int>> todo;
    for (int c = 0; c < N; ++c)
      if (cell(g, c, N - 1) == 0) todo.push_back({c, N - 1});
    bool above = false;
    while (!todo.empty()) {
      const auto [c, r] = todo.back();
      todo.pop_back();
      if (reach[static_cast<std::size_t>(r * N + c)]) continue;
      reach[static_cast<std::size_t>(r * N + c)] = true;
      if (r == 0 && !above) {
        above = true;
        for (int k = 0; k < N; ++k)
          if (cell(g, k, 0) == 0) todo.push_back({k, 0});
      }
      const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        const int nc = c + dc[k], nr = r + dr[k];
        if (nc >= 0 && nc < N && nr >= 0 && nr < N && cell(g, nc, nr) == 0) todo.push_back({nc, nr});
      }
    }
    auto reached = [&](int c, int r) {
      if (r == N) return true;
      if (r < 0) return above;
      return c >= 0 && c < N && reach[static_cast<std::size_t>(r * N + c)];
    };
    for (int r = 0; r < N; ++r)
      for (int c = 0; c < N; ++c) {
        const int code = cell(g, c, r);
        if (!counts(code)) continue;
        if (!(reached(c - 1, r) || reached(c + 1, r) || reached(c, r - 1) || reached(c, r + 1))) continue;
        if (code == 21)
          cell(g, c, r) = 2;
        else if (code == 8)
          explode_from(g, c, r);
        else
          cell(g, c, r) = 0;
        changed = true;
      }
  }
  return g;
}

// The cells a board leaves behind, for the failure message.
std::string picture(const Board& g) {
  std::string out;
  for (int r = 0; r < N; ++r) {
    out += '\n';
    for (int c = 0; c < N; ++c) out += cell(g, c, r) == 0 ? '.' : cell(g, c, r) == 2 ? '#' : 'x';
  }
  return out;
}

bool clearable(const Board& g) {
  const Board left = play_out(g);
  return std::none_of(left.begin(), left.end(), counts);
}

Board from_rows(const std::vector<std::string>& rows) {
  Board g{};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < N; ++c) {
      const char ch = rows[r][static_cast<std::size_t>(c)];
      cell(g, c, static_cast<int>(r)) = ch == '.' ? 0 : ch == '#' ? 2 : ch == '*' ? 8 : ch == 'U' ? 21 : 1;
    }
  return g;
}

// The rule model itself, on boards small enough to check by eye.
TEST(ClearableRule, SeesSealedBricksAndTheWaysIn) {
  // Rows not given are empty, so the ball comes up freely to the given ones.
  const struct {
    const char* what;
    std::vector<std::string> rows;
    bool expected;
  } cases[] = {
      {"open row", {"aaaaaaaaaaaaaaaaaaaa"}, true},
      {"brick sealed in walls",
       {"#####...............", "#a..#...............", "#####..............."},
       false},
      {"explosive in the seal opens it",
       {"#####...............", "#a..#...............", "####*..............."},
       true},
      {"hardening brick seals what lies behind it",
       {"#####...............", "#a..#...............", "##U##..............."},
       false},
      {"reached only from the space above the field",
       {"....................", ".#########a#########", ".###################"},
       true},
      {"a diagonal gap lets no ball through", {"###a################", "####.###############"}, false},
  };
  for (const auto& t : cases) {
    std::vector<std::string> rows = t.rows;
    rows.resize(N, std::string(N, '.'));
    EXPECT_EQ(clearable(from_rows(rows)), t.expected) << t.what;
  }
}

class BoardSet : public ::testing::Test {
 protected:
  void SetUp() override {
    set = read_file(game_path("STANDARD.BDS"));
    ASSERT_EQ(set.size(), 20000u);
  }
  Bytes set;
};

TEST_F(BoardSet, UsesOnlyAndEveryBrickCode) {
  std::set<int> codes;
  for (std::uint8_t b : set) {
    ASSERT_LE(b, 22);
    codes.insert(b);
  }
  for (int code = 1; code <= 22; ++code) EXPECT_EQ(codes.count(code), 1u) << "code " << code << " never used";
}

TEST_F(BoardSet, EveryBoardHasBricksAndCanBeCleared) {
  for (int b = 0; b < 50; ++b) {
    const Board g = board_at(set, b);
    EXPECT_GT(std::count_if(g.begin(), g.end(), counts), 20) << "board " << b;
    EXPECT_TRUE(clearable(g)) << "board " << b << ", left over:" << picture(play_out(g));
  }
}

// Hits a board needs, weighted by how hard each kind is to finish.
double difficulty(const Board& g) {
  double score = 0.0;
  for (int code : g) {
    switch (code) {
      case 0:
        break;
      case 2:
      case 8:
        score += 0.5;
        break;
      case 3:
        score += 3.0;
        break;
      case 4:
        score += 2.0;
        break;
      case 7:
        score += 2.5;  // two hits, and unseen
        break;
      case 21:
        score += 1.5;
        break;
      default:
        score += 1.0;
    }
  }
  return score;
}

TEST_F(BoardSet, GetsHarderFromTenBoardsToTheNext) {
  double previous = 0.0;
  for (int decade = 0; decade < 5; ++decade) {
    double sum = 0.0;
    for (int b = decade * 10; b < decade * 10 + 10; ++b) sum += difficulty(board_at(set, b));
    EXPECT_GT(sum / 10, previous * 1.1) << "boards " << decade * 10 << "-" << decade * 10 + 9;
    previous = sum / 10;
  }
  EXPECT_LT(difficulty(board_at(set, 0)) * 3, difficulty(board_at(set, 49)));
}

int longest_run(const Board& g, int code) {
  int best = 0;
  for (int r = 0; r < N; ++r)
    for (int c = 0, run = 0; c < N; ++c) best = std::max(best, run = cell(g, c, r) == code ? run + 1 : 0);
  for (int c = 0; c < N; ++c)
    for (int r = 0, run = 0; r < N; ++r) best = std::max(best, run = cell(g, c, r) == code ? run + 1 : 0);
  return best;
}

int largest_explosive_group(Board g) {
  int best = 0;
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) {
      if (cell(g, c, r) != 8) continue;
      Board before = g;
      explode_from(g, c, r);
      int gone = 0;
      for (int i = 0; i < N * N; ++i)
        gone += before[static_cast<std::size_t>(i)] == 8 && g[static_cast<std::size_t>(i)] == 0;
      best = std::max(best, gone);
    }
  return best;
}

TEST_F(BoardSet, HasExplosiveChainsAndIndestructibleWalls) {
  int chains = 0, walls = 0;
  for (int b = 0; b < 50; ++b) {
    const Board g = board_at(set, b);
    if (largest_explosive_group(g) >= 4) ++chains;
    if (longest_run(g, 2) >= 6) ++walls;
  }
  EXPECT_GE(chains, 10);
  EXPECT_GE(walls, 10);
}

TEST_F(BoardSet, NoTwoBoardsAlike) {
  std::set<Board> seen;
  for (int b = 0; b < 50; ++b) EXPECT_TRUE(seen.insert(board_at(set, b)).second) << "board " << b;
}

}  // namespace
