// The pointer stack of SET OF and SEQUENCE OF members.
#include <cstring>

#include "engine/signing/asn1/asn1.h"

namespace tavex {
namespace {

// A new stack has room for four pointers before its first growth.
constexpr int kInitialCapacity = 4;

}  // namespace

Asn1Stack* Asn1StackNew(EngineContext* context) {
  auto* stack = static_cast<Asn1Stack*>(EngineAlloc(context, sizeof(Asn1Stack)));
  stack->context = context;
  stack->capacity = kInitialCapacity;
  stack->count = 0;
  stack->items = nullptr;
  // If the item array cannot be allocated, the stack header just allocated is freed.
  EngineTry(
      context,
      [&] {
        stack->items = static_cast<void**>(EngineAlloc(context, kInitialCapacity * sizeof(void*)));
      },
      [&] { EngineFree(context, stack); });
  std::memset(stack->items, 0, kInitialCapacity * sizeof(void*));
  return stack;
}

void Asn1StackFree(Asn1Stack* stack) {
  if (!stack) return;
  EngineFree(stack->context, stack->items);
  EngineFree(stack->context, stack);
}

// Destroys each non-null item, then frees the array and the stack. Slots nulled through
// Asn1StackSet are skipped.
void Asn1StackFreeAll(Asn1Stack* stack, Asn1Destructor destructor) {
  if (!stack) return;
  for (int n = 0; n < stack->count; ++n) {
    if (stack->items[n]) destructor(stack->context, stack->items[n]);
  }
  Asn1StackFree(stack);
}

// -1 tells a missing stack apart from an empty one.
int Asn1StackCount(const Asn1Stack* stack) { return stack ? stack->count : -1; }

void* Asn1StackGet(const Asn1Stack* stack, int index) {
  if (!stack || index < 0 || index >= stack->count) return nullptr;
  return stack->items[index];
}

void* Asn1StackSet(Asn1Stack* stack, int index, void* item) {
  if (!stack || index < 0 || index >= stack->count) return nullptr;
  stack->items[index] = item;
  return item;
}

int Asn1StackInsert(Asn1Stack* stack, int index, void* item) {
  if (!stack) return 0;
  // Growth happens one insert early, so a spare slot always follows the last item. With capacity
  // 4, inserting the fourth item (count 3) first doubles capacity to 8.
  if (stack->count + 1 >= stack->capacity) {
    const int capacity = stack->capacity * 2;
    stack->items = static_cast<void**>(
        EngineRealloc(stack->context, stack->items, static_cast<size_t>(capacity) * sizeof(void*)));
    stack->capacity = capacity;
  }
  // Any index that is negative or at or past the end appends.
  if (index < 0 || index >= stack->count) {
    stack->items[stack->count] = item;
  } else {
    // Moves items index through count-1 up one slot to make room.
    std::memmove(stack->items + index + 1, stack->items + index,
                 static_cast<size_t>(stack->count - index) * sizeof(void*));
    stack->items[index] = item;
  }
  // Returns the new count, so 0 means there was no stack.
  return ++stack->count;
}

int Asn1StackPush(Asn1Stack* stack, void* item) {
  return Asn1StackInsert(stack, stack ? stack->count : 0, item);
}

void* Asn1StackRemove(Asn1Stack* stack, int index) {
  if (!stack || index < 0 || index >= stack->count) return nullptr;
  void* item = stack->items[index];
  // Closes the gap. The removed pointer is handed back, not freed.
  std::memmove(stack->items + index, stack->items + index + 1,
               static_cast<size_t>(stack->count - index - 1) * sizeof(void*));
  --stack->count;
  return item;
}

void* Asn1StackPop(Asn1Stack* stack) {
  if (!stack || stack->count == 0) return nullptr;
  return stack->items[--stack->count];
}

}  // namespace tavex
