/*
 * Implements the counting declared with TRefCountedObject: AddRef and Release change an object's
 * atomic count, Release deletes it at zero, and constructors and destructors keep a process-wide
 * tally of live objects.
 */
#include "app/refcounted.h"

namespace lumora {

namespace {
std::atomic<std::int64_t> g_live{0};
}

TRefCountedObject::TRefCountedObject() noexcept { g_live.fetch_add(1, std::memory_order_relaxed); }

TRefCountedObject::~TRefCountedObject() { g_live.fetch_sub(1, std::memory_order_relaxed); }

std::int32_t AddRef(TRefCountedObject* object) noexcept {
  if (!object) return 0;
  return object->refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t Release(TRefCountedObject* object) noexcept {
  if (!object) return 0;
  // The acquire-release decrement makes every other thread's earlier use of the object happen
  // before the delete.
  const std::int32_t count = object->refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete object;
  return count;
}

std::int64_t LiveRefCountedObjects() noexcept { return g_live.load(std::memory_order_relaxed); }

}  // namespace lumora
