// The play lists: a pass skips the element after a removed one, a removed tail ends
// the pass, and clearing leaves all three slots empty.
#include <gtest/gtest.h>

#include <vector>

#include "game/play_lists.h"

namespace {

// The checks walk next from the head and read value; prev is not read here.
struct Node {
  Node* prev;
  Node* next;
  int32_t value;
};

constexpr PlayList<Node> list{100};

// Appends after whatever the list holds, so callers clear it first; then a value equals its
// element's starting position.
void fill(int n) {
  for (int i = 0; i < n; ++i) list_append(list)->value = i;
}

struct PassCase {
  int count;
  int32_t remove;  // value removed when visited (-1: none)
  std::vector<int32_t> visited;
  std::vector<int32_t> left;
};

TEST(PlayLists, PassSkipsTheSuccessorOfARemovedElement) {
  // With {4, 1}, removing 1 makes the pass go on to 3: 2 is not visited but stays in the list, so
  // left is 0, 2, 3. Removing 3, the tail, leaves nothing to skip.
  const PassCase cases[] = {
      {4, -1, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {4, 1, {0, 1, 3}, {0, 2, 3}},
      {4, 3, {0, 1, 2, 3}, {0, 1, 2}},
      {4, 0, {0, 2, 3}, {1, 2, 3}},
      {1, 0, {0}, {}},
  };
  for (const PassCase& c : cases) {
    list_clear(list);
    fill(c.count);
    std::vector<int32_t> visited;
    list_pass(list, [&](Node* node) {
      visited.push_back(node->value);
      if (node->value == c.remove) list_remove_current(list);
    });
    EXPECT_EQ(visited, c.visited) << c.remove;
    std::vector<int32_t> left;
    // Walks the links themselves, so a removed node still linked in or a broken chain shows up
    // here.
    for (Node* n = list.head().get(); n != nullptr; n = n->next) left.push_back(n->value);
    EXPECT_EQ(left, c.left) << c.remove;
    EXPECT_EQ(list_length(list), static_cast<int32_t>(c.left.size()));
  }
  list_clear(list);
  EXPECT_EQ(list.current().get(), nullptr);
  EXPECT_EQ(list.head().get(), nullptr);
  EXPECT_EQ(list.tail().get(), nullptr);
}

TEST(PlayLists, RemovingTheTailLeavesThePredecessorCurrent) {
  list_clear(list);
  fill(3);
  Node* tail = list.tail().get();
  // Sets current by hand, outside a pass, because list_remove_current acts on that slot.
  list.current().set(tail);
  list_remove_current(list);
  EXPECT_EQ(list.current().get(), list.tail().get());
  EXPECT_EQ(list.tail().get()->value, 1);
  EXPECT_EQ(list.tail().get()->next, nullptr);
  list_clear(list);
}

}  // namespace
