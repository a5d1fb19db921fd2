// The play objects' doubly linked lists. Each list lives outside game memory and is
// reached through three consecutive pointer slots: current, head, tail. A record type
// carries its own `prev` and `next` links (anywhere in the record).
//
// A pass starts at the head and, after handling an element, moves the current slot
// on to that element's successor. Removing the current element unlinks and frees it
// and leaves the current slot on its successor (on its predecessor when it was the
// tail); the pass still moves on by one, so the element after a removed one waits
// for the next pass, and a removed tail ends the pass.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/game_memory.h"

[[noreturn]] void play_out_of_memory();

template <typename T>
struct PlayList {
  uint32_t first_slot;  // the current slot; head and tail follow it
  SlotField<T> current() const { return SlotField<T>{first_slot}; }
  SlotField<T> head() const { return SlotField<T>{first_slot + 1}; }
  SlotField<T> tail() const { return SlotField<T>{first_slot + 2}; }
};

// A value-initialised record linked in at the tail; the current slot is unchanged.
// Memory that cannot be had ends the process with exit status 1.
template <typename T>
T* list_append(const PlayList<T>& list) {
  T* node = new (std::nothrow) T{};
  if (node == nullptr) play_out_of_memory();
  T* last = list.tail().get();
  node->prev = last;
  node->next = nullptr;
  if (last != nullptr) {
    last->next = node;
  } else {
    list.head().set(node);
  }
  list.tail().set(node);
  return node;
}

// A copy of `value` (links replaced) appended at the tail.
template <typename T>
T* list_append_copy(const PlayList<T>& list, const T& value) {
  T* node = list_append(list);
  T* prev = node->prev;
  *node = value;
  node->prev = prev;
  node->next = nullptr;
  return node;
}

// Unlinks and frees `node`; a current slot that pointed to it moves to its successor,
// or to its predecessor when it was the tail.
template <typename T>
void list_remove(const PlayList<T>& list, T* node) {
  if (node == nullptr) return;
  T* prev = node->prev;
  T* next = node->next;
  if (prev != nullptr) {
    prev->next = next;
  } else {
    list.head().set(next);
  }
  if (next != nullptr) {
    next->prev = prev;
  } else {
    list.tail().set(prev);
  }
  if (list.current().get() == node) list.current().set(next != nullptr ? next : prev);
  delete node;
}

template <typename T>
void list_remove_current(const PlayList<T>& list) {
  list_remove(list, list.current().get());
}

// One pass in list order; `visit(T*)` may remove the element it is given (and only
// that one) with list_remove_current.
template <typename T, typename Visit>
void list_pass(const PlayList<T>& list, Visit visit) {
  T* node = list.head().get();
  list.current().set(node);
  while (node != nullptr) {
    visit(node);
    node = list.current().get();
    if (node == nullptr) break;
    node = node->next;
    list.current().set(node);
  }
}

// Frees every element and leaves the three slots empty.
template <typename T>
void list_clear(const PlayList<T>& list) {
  T* node = list.head().get();
  while (node != nullptr) {
    T* next = node->next;
    delete node;
    node = next;
  }
  list.current().set(nullptr);
  list.head().set(nullptr);
  list.tail().set(nullptr);
}

template <typename T>
int32_t list_length(const PlayList<T>& list) {
  int32_t n = 0;
  for (T* node = list.head().get(); node != nullptr; node = node->next) ++n;
  return n;
}

template <typename T>
bool list_empty(const PlayList<T>& list) {
  return list.head().get() == nullptr;
}
